// A push button that takes file drops released over it and does nothing with them, so they
// start no batch in the window behind it.
#pragma once

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>

namespace zentavo::app {

class DropSwallowingButton : public QPushButton {
public:
    explicit DropSwallowingButton(const QString& text, QWidget* parent = nullptr)
        : QPushButton(text, parent) {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override { event->acceptProposedAction(); }
};

}  // namespace zentavo::app
