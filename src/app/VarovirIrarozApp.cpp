#include "VarovirIrarozApp.h"

#include "Delegado.h"
#include "Plataforma/vistas/Idioma.h"
#include "SocialData/Servidor.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/VistaRaiz.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

VarovirIrarozApp::VarovirIrarozApp(const QStringList& argumentos, std::unique_ptr<Servidor> servidor,
                                   QObject* parent)
    : QObject(parent), delegado_(new Delegado(this)) {
    Idioma::fijarEspanol(*QCoreApplication::instance());
    const Opciones opciones = Opciones::leer(argumentos);
    if (opciones.demo || !servidor) {
        store_ = std::make_unique<Store>();
    } else {
        servidor_ = std::move(servidor);
        store_ = std::make_unique<Store>(*servidor_);
    }
    aplicar(opciones, *store_);

    ventana_ = std::make_unique<QMainWindow>();
    ventana_->setObjectName(QStringLiteral("ventana"));
    ventana_->setWindowTitle(QStringLiteral("Pelmaro Social"));
    ventana_->resize(1360, 840);
    ventana_->setWindowIcon(IconoApp::icono());
    raiz_ = new VistaRaiz(*store_);
    raiz_->setMinimumSize(1000, 640);
    ventana_->setCentralWidget(raiz_);
    connect(raiz_, &VistaRaiz::tituloCambiado, ventana_.get(), &QWidget::setWindowTitle);
    crearMenus();
}

VarovirIrarozApp::~VarovirIrarozApp() {
    // The window's views hold the store; they go first.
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

void VarovirIrarozApp::mostrar() {
    ventana_->show();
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
    app->addSeparator();
    QAction* salir = app->addAction(QStringLiteral("Salir"));
    salir->setObjectName(QStringLiteral("salir"));
    salir->setShortcut(QKeySequence::Quit);
    salir->setMenuRole(QAction::QuitRole);
    connect(salir, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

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
    auto* aviso = new QMessageBox(QMessageBox::Information, QStringLiteral("Buscar actualizaciones"),
                                  QStringLiteral("Buscar actualizaciones"), QMessageBox::Ok, ventana_.get());
    aviso->setObjectName(QStringLiteral("avisoActualizaciones"));
    aviso->setInformativeText(QStringLiteral("Todavía no está disponible."));
    aviso->setAttribute(Qt::WA_DeleteOnClose);
    aviso->open();
}
