#pragma once

#include "SocialCore/SeccionGuia.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Store;

// One guide section open for editing: its own copy, taken when it opens; "Guardar" writes the copy whole,
// "Cancelar" drops it, "Borrar sección" deletes the section.
class EditorSeccion : public QWidget {
    Q_OBJECT
public:
    EditorSeccion(Store& store, const SeccionGuia& seccion, std::function<void()> terminar,
                  QWidget* parent = nullptr);

    // The copy with what is typed so far.
    SeccionGuia copia() const;

    void guardar();
    void cancelar();
    void borrar();

    enum class Foco { titulo, contenido };
    // Puts the keyboard in the editor, so that typing, Escape and Ctrl+S reach it at once: in the title with
    // all of it chosen, or at the end of the text.
    void enfocar(Foco foco);

private:
    Store& store_;
    SeccionGuia seccion_;
    std::function<void()> terminar_;
    QLineEdit* titulo_;
    QPlainTextEdit* contenido_;
};
