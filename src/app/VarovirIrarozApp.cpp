#include "VarovirIrarozApp.h"

#include "Delegado.h"
#include "Plataforma/sistema/Paquete.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Idioma.h"
#include "Plataforma/vistas/Teclado.h"
#include "SenalesDeSalida.h"
#include "SocialData/Servidor.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/store/Notificaciones.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/Principal.h"
#include "SocialUI/ventana/VistaRaiz.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

VarovirIrarozApp::VarovirIrarozApp(const QStringList& argumentos, std::unique_ptr<Servidor> servidor,
                                   QObject* parent)
    : QObject(parent), delegado_(new Delegado(this)) {
    Idioma::fijarEspanol(*QCoreApplication::instance());
    Teclado::instalar();
    Apariencia::seguirSistema();
    const Opciones opciones = Opciones::leer(argumentos);
    demo_ = opciones.demo;
    if (opciones.demo || !servidor) {
        store_ = std::make_unique<Store>();
    } else {
        servidor_ = std::move(servidor);
        store_ = std::make_unique<Store>(*servidor_);
    }
    aplicar(opciones, *store_);
    if (opciones.notificacion)
        abrirAlEntrar(*opciones.notificacion);

    ventana_ = std::make_unique<QMainWindow>();
    ventana_->setObjectName(QStringLiteral("ventana"));
    ventana_->resize(1360, 840);
    ventana_->setWindowIcon(IconoApp::icono());
    raiz_ = new VistaRaiz(*store_);
    raiz_->setMinimumSize(Principal::kAnchoMinimo, Principal::kAltoMinimo);
    ventana_->setCentralWidget(raiz_);
    // The root view already knows its title (the demo opens straight on a project): take it now, then
    // follow it.
    ventana_->setWindowTitle(raiz_->titulo());
    connect(raiz_, &VistaRaiz::tituloCambiado, ventana_.get(), &QWidget::setWindowTitle);
    crearMenus();
    ventana_->installEventFilter(this);
    connect(this, &VarovirIrarozApp::listaParaSalir, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // A build that is downloaded and verified is swapped in once the application has ended.
    connect(delegado_, &Delegado::terminando, this, [] { Actualizaciones::compartidas().instalarAlSalir(); });
    // Quitting to install an update goes the same way as any quit: the waiting saves are sent first.
    QPointer<VarovirIrarozApp> app(this);
    Actualizaciones::compartidas().setSalir([app] {
        if (app)
            app->pedirSalida();
    });
}

VarovirIrarozApp::~VarovirIrarozApp() {
    destruyendo_ = true;
    // The window's views hold the store; they go first.
    ventana_->removeEventFilter(this);
    ventana_.reset();
    store_.reset();
}

void VarovirIrarozApp::aplicar(const Opciones& o, Store& store) {
    if (o.tablero)
        store.setVista(VistaProyecto::tablero);
    if (o.pantalla)
        store.setPantalla(*o.pantalla);
    if (o.seleccion)
        store.setSeleccion(*o.seleccion);
    if (o.equipo)
        store.setHoja(Store::Hoja::equipo);
    if (o.perfil)
        store.setHoja(Store::Hoja::perfil);
}

void VarovirIrarozApp::abrirAlEntrar(const QVariantMap& payload) {
    // The push component knows the store once the first sign-in has started it; the payload waits for that.
    auto* espera = new QObject(this);
    // Queued: the phase changes just before the store starts the push component.
    connect(
        store_.get(), &Store::faseCambiada, espera,
        [this, espera, payload] {
            if (!Notificaciones::store())
                return;
            espera->deleteLater();
            QCoro::connect(delegado_->notificacionAbierta(payload, ventana_.get()), this, [] {});
        },
        Qt::QueuedConnection);
}

void VarovirIrarozApp::mostrar() {
    ventana_->show();
    if (!demo_)
        Actualizaciones::compartidas().empezar();
}

QCoro::Task<> VarovirIrarozApp::salir() {
    const bool salirYa = co_await tras(
        this, PreguntaSinGuardar::confirmar(*store_, ventana_.get(), PreguntaSinGuardar::Motivo::salir));
    // A signal that came meanwhile quits by its own road, which logs what is left.
    if (destruyendo_ || porSenal_) {
        co_return;
    }
    if (!salirYa) {
        saliendo_ = false;
        co_return;
    }
    terminar();
}

void VarovirIrarozApp::atenderSenales() {
    auto* senales = new SenalesDeSalida(this);
    connect(senales, &SenalesDeSalida::recibida, this, &VarovirIrarozApp::salirPorSenal);
}

void VarovirIrarozApp::salirPorSenal() {
    if (porSenal_) {
        return;
    }
    porSenal_ = true;
    // Nobody may be there to answer: the question goes, and the quit goes on as if it had been answered.
    if (auto* pregunta = ventana_->findChild<QMessageBox*>(QStringLiteral("salidaSinGuardar"))) {
        pregunta->close();
    }
    salidaPorSenal_ = hastaElFin(salirSinPreguntar());
}

QCoro::Task<> VarovirIrarozApp::salirSinPreguntar() {
    co_await tras(this, store_->enviarPendientes(esperaSalida));
    if (destruyendo_) {
        co_return;
    }
    terminar();
}

void VarovirIrarozApp::terminar() {
    if (store_->hayEscrituras()) {
        store_->registrarSinGuardar();
    }
    // Nothing may be left waiting on the backend once the application has ended: the calls under way end
    // now (what they were sending was just logged), and so does any made while it quits.
    if (Servidor* servidor = store_->servidor()) {
        servidor->cerrarLlamadas();
    }
    emit listaParaSalir();
}

void VarovirIrarozApp::pedirSalida() {
    if (saliendo_) {
        return;
    }
    saliendo_ = true;
    salida_ = hastaElFin(salir());
}

bool VarovirIrarozApp::eventFilter(QObject* objeto, QEvent* evento) {
    // Closing the window quits: it goes out of sight at once, and the application ends once the saves
    // are sent.
    if (objeto == ventana_.get() && evento->type() == QEvent::Close) {
        evento->ignore();
        ventana_->hide();
        pedirSalida();
        return true;
    }
    return QObject::eventFilter(objeto, evento);
}

QAction* VarovirIrarozApp::accion(const QString& nombreObjeto) const {
    return ventana_->findChild<QAction*>(nombreObjeto);
}

void VarovirIrarozApp::crearMenus() {
    QMenuBar* barra = ventana_->menuBar();
    QMenu* app = barra->addMenu(QStringLiteral("Pelmaro Social"));
    app->setObjectName(QStringLiteral("menuAplicacion"));
    QAction* acerca = app->addAction(QStringLiteral("Acerca de Pelmaro Social"));
    acerca->setObjectName(QStringLiteral("acercaDe"));
    acerca->setMenuRole(QAction::AboutRole);
    connect(acerca, &QAction::triggered, this, [this] {
        QMessageBox::about(ventana_.get(), QStringLiteral("Pelmaro Social"),
                           QStringLiteral("Pelmaro Social %1").arg(QCoreApplication::applicationVersion()));
    });
    QAction* buscar = app->addAction(QStringLiteral("Buscar actualizaciones…"));
    buscar->setObjectName(QStringLiteral("buscarActualizaciones"));
    connect(buscar, &QAction::triggered, this, &VarovirIrarozApp::buscarActualizaciones);
    Actualizaciones& act = Actualizaciones::compartidas();
    // Its title says so while the updater is busy, and it cannot be chosen again then.
    const auto seguir = [buscar, &act] {
        buscar->setEnabled(!act.ocupada());
        buscar->setText(act.ocupada() ? QStringLiteral("Buscando actualizaciones…")
                                      : QStringLiteral("Buscar actualizaciones…"));
    };
    seguir();
    connect(&act, &Actualizaciones::estadoCambiado, buscar, seguir);
    app->addSeparator();
    QAction* salir = app->addAction(QStringLiteral("Salir"));
    salir->setObjectName(QStringLiteral("salir"));
    // Ctrl+Q where the platform names no quit key.
    QList<QKeySequence> teclasSalir = QKeySequence::keyBindings(QKeySequence::Quit);
    if (teclasSalir.isEmpty()) {
        teclasSalir.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    salir->setShortcuts(teclasSalir);
    salir->setMenuRole(QAction::QuitRole);
    connect(salir, &QAction::triggered, this, &VarovirIrarozApp::pedirSalida);

    QMenu* ver = barra->addMenu(QStringLiteral("Visualización"));
    ver->setObjectName(QStringLiteral("menuVer"));
    struct Comando {
        const char* objeto;
        const char* titulo;
        int tecla;
        std::function<void(Store&)> accion;
    };
    const QList<Comando> comandos = {
        {"verCalendario", "Calendario", Qt::Key_1,
         [](Store& s) {
             s.setPantalla(Pantalla::publicaciones);
             s.setVista(VistaProyecto::calendario);
         }},
        {"verTablero", "Tablero", Qt::Key_2,
         [](Store& s) {
             s.setPantalla(Pantalla::publicaciones);
             s.setVista(VistaProyecto::tablero);
         }},
        {"verIdeas", "Ideas", Qt::Key_3, [](Store& s) { s.setPantalla(Pantalla::ideas); }},
        {"verGuia", "Guía", Qt::Key_4, [](Store& s) { s.setPantalla(Pantalla::guia); }},
        {"verAuditorias", "Auditorías", Qt::Key_5, [](Store& s) { s.setPantalla(Pantalla::auditorias); }},
        // Reloads beside any reload already running; a failure reaches the error alert.
        {"actualizar", "Actualizar", Qt::Key_R,
         [this](Store& s) { QCoro::connect(s.cargar(), this, [] {}); }},
    };
    for (const Comando& c : comandos) {
        QAction* a = ver->addAction(QString::fromUtf8(c.titulo));
        a->setObjectName(QString::fromLatin1(c.objeto));
        a->setShortcut(QKeySequence(Qt::CTRL | c.tecla));
        a->setShortcutContext(Qt::ApplicationShortcut);
        connect(a, &QAction::triggered, this, [this, f = c.accion] { f(*store_); });
    }
}

void VarovirIrarozApp::buscarActualizaciones() {
    QCoro::connect(hastaElFin(buscarActualizacionesTarea()), this, [] {});
}

QCoro::Task<> VarovirIrarozApp::buscarActualizacionesTarea() {
    Actualizaciones& act = Actualizaciones::compartidas();
    const auto resultado = co_await tras(this, act.revisar(true));
    if (resultado == Actualizaciones::Resultado::nueva) {
        // The card shows any other state; a staged build is installed right away.
        if (act.estado().caso == Actualizaciones::Caso::lista)
            act.reiniciar();
        co_return;
    }
    QMessageBox* aviso = nullptr;
    if (resultado == Actualizaciones::Resultado::alDia) {
        const auto paquete = act.entorno().paquete;
        const QString version =
            paquete
                ? Paquete::informacion(*paquete).value(QLatin1String("CFBundleShortVersionString")).toString()
                : QString();
        aviso =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Buscar actualizaciones"),
                            QStringLiteral("Pelmaro Social está al día"), QMessageBox::Ok, ventana_.get());
        aviso->setInformativeText(QStringLiteral("Tienes la versión más reciente (") + version +
                                  QStringLiteral(")."));
    } else {
        aviso = new QMessageBox(QMessageBox::Warning, QStringLiteral("Buscar actualizaciones"),
                                QStringLiteral("No se pudo buscar actualizaciones"), QMessageBox::Ok,
                                ventana_.get());
        aviso->setInformativeText(QStringLiteral("Revisa tu conexión a internet e inténtalo de nuevo."));
    }
    aviso->setDefaultButton(QMessageBox::Ok);
    aviso->setObjectName(QStringLiteral("avisoActualizaciones"));
    aviso->setAttribute(Qt::WA_DeleteOnClose);
    aviso->open();
}
