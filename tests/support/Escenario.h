#pragma once

#include "Capturas.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/store/RelojVirtual.h"
#include "SocialUI/store/Store.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

// A demo store on a virtual clock with throwaway settings; `vaciar()` opens a new, empty project so that
// a test places exactly the cards it needs.
struct Escenario {
    QTemporaryDir dir;
    RelojVirtual reloj{QDateTime(QDate(2026, 3, 10), QTime(10, 0))};
    std::unique_ptr<QSettings> ajustes;
    std::unique_ptr<Store> store;

    Escenario() {
        ajustes =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("ajustes.ini")), QSettings::IniFormat);
        store = std::make_unique<Store>(&reloj, ajustes.get());
    }

    QString vaciar(const QString& nombre = QStringLiteral("Prueba")) {
        store->crearProyecto(nombre, QStringLiteral("star"), ColorProyecto::azul);
        return *store->proyectoID();
    }

    // Adds a card of the current project with exactly these fields (board order and creation included).
    Publicacion agregar(Publicacion p) {
        if (p.id.isEmpty())
            p.id = QStringLiteral("c%1").arg(++contador);
        if (p.proyectoID.isEmpty())
            p.proyectoID = *store->proyectoID();
        const auto orden = p.orden;
        const auto entrega = p.entrega;
        store->crear(p);
        p.orden = orden;
        p.entrega = entrega;
        store->editar(p);
        store->setSeleccion(std::nullopt);
        return p;
    }

    Publicacion tarjeta(const QString& id) const {
        for (const Publicacion& p : store->datos().publicaciones)
            if (p.id == id)
                return p;
        return {};
    }

    int contador = 0;
};

// Offers `texto` to `destino` as a drag would: enter, then drop at its centre. Returns whether the drop
// was accepted.
inline bool soltar(QWidget* destino, const QString& texto, bool conTexto = true) {
    QMimeData datos;
    if (conTexto)
        datos.setText(texto);
    else
        datos.setData(QStringLiteral("application/x-otro"), QByteArray("x"));
    const QPoint centro = destino->rect().center();
    QDragEnterEvent entrar(centro, Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(destino, &entrar);
    if (!entrar.isAccepted() || entrar.dropAction() == Qt::IgnoreAction)
        return false;
    QDropEvent drop(QPointF(centro), Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(destino, &drop);
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

// Screenshots of the main screens for people to look at; never compared.
inline void capturar(QWidget* w, const QString& nombre) {
    Capturas::guardar(*w, nombre);
}

// A sheet is its own window here: draw it over the window's picture, as it shows on screen.
inline void capturarConHoja(QWidget* ventana, QWidget* hoja, const QString& nombre) {
    Capturas::esperarAnimaciones(*ventana);
    const QString archivo = Capturas::ruta(nombre);
    if (archivo.isEmpty() || !hoja)
        return;
    Capturas::esperarAnimaciones(*hoja);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QPixmap fondo = ventana->grab();
    QPainter p(&fondo);
    p.fillRect(fondo.rect(), QColor(0, 0, 0, 60));
    const QPixmap frente = hoja->grab();
    p.drawPixmap((fondo.width() - frente.width()) / 2, 60, frente);
    p.end();
    fondo.save(archivo);
}

// What a test that opens the application's window sets first: settings in the throwaway folder `ajustes`,
// the updates' key, the symbols.
inline void prepararVentana(const QTemporaryDir& ajustes) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
    qputenv("PELMARO_CLAVE_PUBLICA", "clave-de-prueba");
    Simbolos::instalarTema();
}

// The first card of the current project.
inline QString primeraTarjeta(const Store& store) {
    for (const Publicacion& p : store.datos().publicaciones)
        if (p.proyectoID == store.proyectoID())
            return p.id;
    return {};
}

// Lets the coalesced view updates run.
inline void asentar() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
