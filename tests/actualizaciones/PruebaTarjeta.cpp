#include "Esperar.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Publicador.h"
#include "SocialUI/actualizaciones/AvisoActualizacion.h"
#include "SocialUI/piezas/RolBoton.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// The sidebar's update card in each state of the updater, reached through real checks against loopback:
// its texts, its bar, its buttons, its entrance and exit; and a picture of each state.
class PruebaTarjeta : public QObject, private Publicador {
    Q_OBJECT

    // The foot of a sidebar of its ideal width: the card above a stand-in for the account card.
    struct Pie {
        QWidget barra;
        QLabel* cuenta;
        AvisoActualizacion* tarjeta;
        explicit Pie(Actualizaciones& act) {
            barra.setFixedSize(230, 260);
            auto* capa = new QVBoxLayout(&barra);
            capa->setSpacing(0);
            capa->setContentsMargins(8, 4, 8, 8);
            capa->addStretch(1);
            tarjeta = new AvisoActualizacion(act);
            capa->addWidget(tarjeta);
            cuenta = new QLabel(QStringLiteral("Cuenta"));
            cuenta->setFixedHeight(40);
            capa->addWidget(cuenta);
            barra.show();
        }
        // Lays the foot out anew after the card's change of height, as the event loop would.
        void asentar() {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        void terminar() {
            tarjeta->terminarAnimacion();
            asentar();
        }
        template <typename T = QWidget> T* hijo(const char* nombre) const {
            return tarjeta->findChild<T*>(QString::fromLatin1(nombre));
        }
        QString texto(const char* nombre) const {
            const QLabel* l = hijo<QLabel>(nombre);
            return l ? l->text() : QStringLiteral("(ninguno)");
        }
    };

    // An updater on a running build of 6, and the foot of a sidebar that shows it.
    struct Escena {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones act;
        Pie pie;
        Escena(Publicador& p, bool reemplazable = true)
            : act(p.corriendo(&lanzados, &salidas, reemplazable)), pie(act) {}
    };

    // The card as it is right after each change of state, before any animation frame.
    struct AlCambiar {
        bool visible = false;
        bool animando = false;
        int alto = -1;
        QString texto;
    };
    QList<AlCambiar> vistos_;
    void observar(Actualizaciones& act, const Pie& pie) {
        vistos_.clear();
        // Connected after the card: it has already followed the change.
        connect(&act, &Actualizaciones::estadoCambiado, &pie.barra, [this, &pie] {
            vistos_ << AlCambiar{!pie.tarjeta->isHidden(), pie.tarjeta->animando(), pie.tarjeta->height(),
                                 pie.texto("textoActualizacion")};
        });
    }

    // An answer that stalls halfway, with no announced length: no progress is ever reported for it.
    static ServidorArchivos::Respuesta detenida() {
        ServidorArchivos::Respuesta r{200, QByteArray(1000, 'x'), false, 500};
        r.retener = true;
        return r;
    }

    // Brings the updater to `estado` through the checks a person starts. A check that is still running is
    // left in `pendiente_`; soltar() ends it.
    std::optional<QCoro::Task<Actualizaciones::Resultado>> pendiente_;
    void llevar(Actualizaciones& act, const QString& estado) {
        using C = Actualizaciones::Caso;
        if (estado == QLatin1String("buscando")) {
            servidor_.poner(feed(), detenida());
            const int antes = servidor_.pedidos(feed());
            pendiente_.emplace(act.revisar(true));
            QCOMPARE(act.estado().caso, C::buscando);
            QTRY_VERIFY_WITH_TIMEOUT(servidor_.pedidos(feed()) > antes, 30000); // held at the server
        } else if (estado.startsWith(QLatin1String("descargando"))) {
            servidor_.poner(QStringLiteral("detenida.tar.gz"), detenida());
            publicar(9, QStringLiteral("detenida.tar.gz"));
            const int antes = servidor_.pedidos(QStringLiteral("detenida.tar.gz"));
            pendiente_.emplace(act.revisar(true));
            QTRY_VERIFY_WITH_TIMEOUT(servidor_.pedidos(QStringLiteral("detenida.tar.gz")) > antes, 30000);
            QCOMPARE(act.estado().caso, C::descargando);
            if (estado.endsWith(QLatin1String("42")))
                act.avanceDePrueba(0.424);
            else if (estado.endsWith(QLatin1String("100")))
                act.avanceDePrueba(0.996);
        } else if (estado == QLatin1String("lista") || estado == QLatin1String("instalando")) {
            servidor_.poner(QStringLiteral("siete.tar.gz"),
                            {200, archivar(paquete(QStringLiteral("siete"), 7))});
            publicar(7, QStringLiteral("siete.tar.gz"));
            QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
            QCOMPARE(act.estado().caso, C::lista);
            if (estado == QLatin1String("instalando"))
                act.reiniciar();
        } else if (estado == QLatin1String("manual")) {
            publicar(9, QStringLiteral("nada.tar.gz"));
            QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
            QCOMPARE(act.estado().caso, C::manual);
        }
    }
    void soltar() {
        servidor_.soltar();
        if (pendiente_)
            esperar(std::move(*pendiente_));
        pendiente_.reset();
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(firmar_).isExecutable(), "PELMARO_FIRMAR");
        QVERIFY(claves());
    }
    // A check left running by a failed case ends before the next case starts.
    void cleanup() { soltar(); }

    void estados_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("reemplazable");
        QTest::addColumn<QString>("titulo"); // empty: a row with a spinning indicator, no title
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("barra"); // the bar's maximum: 0 indeterminate, -1 no bar
        QTest::addColumn<int>("lleno");
        QTest::addColumn<QString>("boton");
        const QString nombre = QStringLiteral("Pelmaro Social 2.0");
        const QString descargando = QStringLiteral("Descargando Pelmaro Social 2.0…");
        QTest::newRow("buscando") << "buscando" << true << ""
                                  << "Buscando actualizaciones…" << -1 << 0 << "";
        QTest::newRow("instalando") << "instalando" << true << ""
                                    << "Instalando… Pelmaro Social se volverá a abrir." << -1 << 0 << "";
        QTest::newRow("descargando, no size yet")
            << "descargando" << true << descargando << "Preparando…" << 0 << 0 << "";
        QTest::newRow("descargando, 0.424")
            << "descargando-42" << true << descargando << "42 %" << 1000 << 424 << "";
        QTest::newRow("descargando, 0.996")
            << "descargando-100" << true << descargando << "100 %" << 1000 << 996 << "";
        QTest::newRow("lista") << "lista" << true << nombre
                               << "Lista para instalar. Se instalará al cerrar Pelmaro Social." << -1 << 0
                               << "reiniciarAhora";
        QTest::newRow("manual") << "manual" << false << nombre << "Notas de la versión" << -1 << 0
                                << "descargarActualizacion";
    }
    void estados() {
        QFETCH(QString, estado);
        QFETCH(bool, reemplazable);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        QFETCH(int, barra);
        QFETCH(int, lleno);
        QFETCH(QString, boton);
        Escena e(*this, reemplazable);
        auto& [lanzados, salidas, act, pie] = e;
        llevar(act, estado);
        if (QTest::currentTestFailed())
            return;
        pie.terminar();
        QVERIFY(!pie.tarjeta->isHidden());
        QVERIFY(!pie.tarjeta->graphicsEffect()); // drawn straight, at full strength
        // Its whole content shows, unsquashed, inside the card and above the account card.
        QVERIFY(pie.tarjeta->geometry().bottom() < pie.cuenta->geometry().top());
        QWidget* contenido = nullptr;
        for (QWidget* w : pie.tarjeta->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isHidden())
                contenido = w;
        QVERIFY(contenido);
        QVERIFY(pie.tarjeta->rect().contains(contenido->geometry()));
        QVERIFY(contenido->height() >= contenido->minimumSizeHint().height());
        for (QWidget* w : contenido->findChildren<QWidget*>())
            QVERIFY2(contenido->rect().contains(QRect(w->mapTo(contenido, QPoint()), w->size())),
                     qPrintable(w->objectName()));

        QCOMPARE(pie.hijo("filaActualizacion") != nullptr, titulo.isEmpty());
        if (titulo.isEmpty()) {
            QCOMPARE(pie.texto("textoActualizacion"), texto);
        } else {
            QCOMPARE(pie.texto("tituloActualizacion"), titulo);
            QVERIFY(pie.hijo("simboloActualizacion"));
            const char* segunda = barra >= 0 ? "avanceActualizacion" : "textoActualizacion";
            QCOMPARE(pie.texto(segunda).replace(u'\n', u' '), texto);
            if (barra >= 0) {
                // The percentage changes under the eye: every digit as wide as the next.
                const QFontMetricsF fm(pie.hijo<QLabel>("avanceActualizacion")->font());
                for (char c = '1'; c <= '9'; ++c)
                    QCOMPARE(fm.horizontalAdvance(QLatin1Char(c)), fm.horizontalAdvance(QLatin1Char('0')));
            }
        }
        auto* b = pie.hijo<QProgressBar>("barraActualizacion");
        QCOMPARE(b != nullptr, barra >= 0);
        if (b) {
            QCOMPARE(b->maximum(), barra);
            if (barra > 0)
                QCOMPARE(b->value(), lleno);
        }
        const auto botones = pie.tarjeta->findChildren<QPushButton*>();
        QCOMPARE(botones.size(), boton.isEmpty() ? 0 : 1);
        if (!boton.isEmpty()) {
            QCOMPARE(botones.first()->objectName(), boton);
            QCOMPARE(rolDe(botones.first()), RolBoton::prominente);
            // At the trailing edge, below the text.
            const QRect r(botones.first()->mapTo(contenido, QPoint()), botones.first()->size());
            QCOMPARE(r.right(), contenido->width() - 1);
            QVERIFY(r.top() > pie.hijo("textoActualizacion")->mapTo(contenido, QPoint()).y());
        }

        QString archivo = estado;
        if (estado == QLatin1String("descargando"))
            archivo = QStringLiteral("descargando-preparando");
        captura(pie.barra, QStringLiteral("actualizacion-") + archivo);
        soltar();
    }

    // Nothing to say: no card and no space; a check that ends leaves the way it came, then takes no space.
    void nadaNoOcupaEspacio() {
        Escena e(*this);
        auto& [lanzados, salidas, act, pie] = e;
        QVERIFY(pie.tarjeta->isHidden());
        QCOMPARE(pie.cuenta->geometry().bottom(), pie.barra.height() - 8 - 1);
        const QRect cuenta = pie.cuenta->geometry();
        captura(pie.barra, QStringLiteral("actualizacion-nada"));

        llevar(act, QStringLiteral("buscando"));
        QVERIFY(pie.tarjeta->animando()); // rises and fades in
        QVERIFY(!pie.tarjeta->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!pie.tarjeta->animando(), 30000);
        QVERIFY(pie.tarjeta->height() > 0);

        observar(act, pie);
        soltar(); // the feed is cut: not readable, back to nothing
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::nada);
        // It leaves with its row, the way it came, and only then takes no space.
        QCOMPARE(vistos_.size(), 1);
        QVERIFY(vistos_.first().visible);
        QVERIFY(vistos_.first().animando);
        QCOMPARE(vistos_.first().texto, QStringLiteral("Buscando actualizaciones…"));
        QTRY_VERIFY_WITH_TIMEOUT(pie.tarjeta->isHidden(), 30000);
        QVERIFY(!pie.tarjeta->graphicsEffect());
        QTRY_COMPARE_WITH_TIMEOUT(pie.cuenta->geometry(), cuenta, 30000);
    }

    // A change of state shows the new content at once and moves the card to its new size.
    void cambioDeEstado() {
        Escena e(*this);
        auto& [lanzados, salidas, act, pie] = e;
        llevar(act, QStringLiteral("descargando"));
        pie.terminar();
        const int alto = pie.tarjeta->height();
        QVERIFY(pie.hijo("descargaActualizacion"));
        observar(act, pie);
        servidor_.soltar(); // the cut download: the manual download is offered
        QCOMPARE(esperar(std::move(*std::exchange(pendiente_, std::nullopt))),
                 Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        QCOMPARE(vistos_.size(), 1);
        QVERIFY(vistos_.first().animando);
        QCOMPARE(vistos_.first().alto, alto);                                   // from where it was
        QCOMPARE(vistos_.first().texto, QStringLiteral("Notas de la versión")); // the new content at once
        QTRY_VERIFY_WITH_TIMEOUT(!pie.tarjeta->animando(), 30000);
        QVERIFY(pie.tarjeta->height() != alto);
        QVERIFY(pie.hijo<QPushButton>("descargarActualizacion"));
    }

    void resorte() {
        const QEasingCurve curva = AvisoActualizacion::resorte();
        QCOMPARE(curva.valueForProgress(0), 0.0);
        QCOMPARE(curva.valueForProgress(1), 1.0);
        // Damped at 0.85: past the end by well under 1 %, and most of the way there by half the time.
        qreal mayor = 0;
        for (int i = 0; i <= 100; ++i)
            mayor = std::max(mayor, curva.valueForProgress(i / 100.0));
        QVERIFY(mayor < 1.01);
        QVERIFY(curva.valueForProgress(0.5) > 0.9);
    }

    void reiniciarAhora() {
        Escena e(*this);
        auto& [lanzados, salidas, act, pie] = e;
        llevar(act, QStringLiteral("lista"));
        pie.terminar();
        auto* reiniciar = pie.hijo<QPushButton>("reiniciarAhora");
        QVERIFY(reiniciar);
        reiniciar->click();
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::instalando);
        QVERIFY(pie.hijo("filaActualizacion"));
        QTRY_COMPARE_WITH_TIMEOUT(salidas, 1, 30000);
        QCOMPARE(lanzados.size(), 1);
        QVERIFY(lanzados.first().argumentos.value(1).contains(QStringLiteral("setsid"))); // reopens
    }

    // Long notes are cut after two lines; "Descargar" opens the archive's address and leaves the card.
    void descargar() {
        Escena e(*this, false);
        auto& [lanzados, salidas, act, pie] = e;
        QString notas;
        for (int i = 1; i <= 30; ++i)
            notas += QStringLiteral("Cambio número %1. ").arg(i);
        servidor_.poner(feed(),
                        {200, QJsonDocument(VersionPublicada{QStringLiteral("2.0"), 9, notas,
                                                             servidor_.url(QStringLiteral("a.tar.gz"))}
                                                .aJson())
                                  .toJson()});
        QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
        pie.terminar();
        auto* texto = pie.hijo<QLabel>("textoActualizacion");
        QVERIFY(texto);
        QCOMPARE(texto->text().count(u'\n'), 1);
        QVERIFY(texto->text().endsWith(u'…'));
        QVERIFY(notas.startsWith(texto->text().section(u'\n', 0, 0)));
        const int lineas = 2 * QFontMetrics(texto->font()).lineSpacing();
        QVERIFY(texto->height() <= lineas);
        captura(pie.barra, QStringLiteral("actualizacion-manual-notas-largas"));

        QList<QUrl> abiertas;
        Enlaces::fijarAbridor([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        QWidget* antes = pie.hijo("tarjetaActualizacion");
        pie.hijo<QPushButton>("descargarActualizacion")->click();
        Enlaces::fijarAbridor({});
        QCOMPARE(abiertas, QList<QUrl>{QUrl(servidor_.url(QStringLiteral("a.tar.gz")))});
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        QCOMPARE(pie.hijo("tarjetaActualizacion"), antes);
        QVERIFY(!pie.tarjeta->animando());
    }
};

QTEST_MAIN(PruebaTarjeta)
#include "PruebaTarjeta.moc"
