#pragma once

#include <QObject>
#include <chrono>
#include <memory>

class QSocketNotifier;
class QTimer;

// A one-shot wait on the clock that keeps counting while the computer sleeps (CLOCK_BOOTTIME), so a wait of
// hours ends on time across a suspend. Falls back to an ordinary timer where that clock is not available.
class EsperaArranque : public QObject {
    Q_OBJECT
public:
    explicit EsperaArranque(std::chrono::seconds espera, QObject* parent = nullptr);
    ~EsperaArranque() override;

signals:
    void cumplida();

private:
    int fd_ = -1;
    QSocketNotifier* aviso_ = nullptr;
    QTimer* respaldo_ = nullptr;
};
