#pragma once

#include "Escenario.h"
#include "Hijo.h"
#include "SocialUI/inspector/Inspector.h"
#include "SocialUI/inspector/Segmentos.h"
#include "SocialUI/inspector/TextoCreciente.h"

#include <QApplication>
#include <QPushButton>

// The panel of a card, shown at the inspector column's ideal width.
struct Panel {
    std::unique_ptr<Inspector> w;
    Panel(Store& store, const QString& id) {
        for (const auto& p : store.datos().publicaciones)
            if (p.id == id)
                w = std::make_unique<Inspector>(store, p);
        w->resize(380, 900);
        w->show();
        asentar();
    }
    Inspector* operator->() const { return w.get(); }
    operator Inspector*() const { return w.get(); }
    template <typename T> T* hijo(const QString& nombre) const { return w->findChild<T*>(nombre); }
    void elegir(Inspector::Pestana p) {
        ::hijo<Segmentos>(w.get(), "pestanas")->segmento(static_cast<int>(p))->click();
        asentar();
        // The old tab's widgets go now, so that lookups by name find the new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Types into a growing field as a person does: at the end of its text, key by key.
inline void teclear(TextoCreciente* campo, const QString& texto) {
    campo->setFocus();
    campo->moveCursor(QTextCursor::End);
    QTest::keyClicks(campo, texto);
}
