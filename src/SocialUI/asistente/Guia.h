#pragma once

#include "EditorSeccion.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>
class LecturaSeccion;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Refresco;
class Store;

// The current project's content guide: a side list of section titles and every section in full beside it,
// one of them open in an editor at a time.
class Guia : public QWidget {
    Q_OBJECT
public:
    explicit Guia(Store& store, QWidget* parent = nullptr);

    const std::optional<QString>& editando() const { return editando_; }
    // Opens the section's editor (closing any other without saving it).
    void editar(const QString& seccion);
    void terminar();
    void nuevaSeccion();
    // Scrolls the content so that the section's top is at the top.
    void irA(const QString& seccion);

    LecturaSeccion* lectura(const QString& seccion) const { return lecturas_.value(seccion); }
    EditorSeccion* editor() const { return editor_; }
    QPushButton* botonLateral(const QString& seccion) const { return botones_.value(seccion); }
    void refrescar();

private:
    QWidget* item(const QString& seccion) const;

    Store& store_;
    std::optional<QString> editando_;
    QVBoxLayout* listaLateral_;
    QVBoxLayout* columna_;
    QWidget* vacio_;
    QScrollArea* desplazable_;
    QHash<QString, QPushButton*> botones_;
    QHash<QString, LecturaSeccion*> lecturas_;
    QPointer<EditorSeccion> editor_;
    QString editorDe_;
    std::optional<QString> irPendiente_;
    // Where the keyboard goes in the editor that opens at the next refresh.
    std::optional<EditorSeccion::Foco> enfocar_;
    Refresco* refresco_;
};
