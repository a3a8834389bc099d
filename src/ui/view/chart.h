#pragma once
// LineChart: the linear animation that carries the play line from one x to another.
#include <QObject>
#include <QVariantAnimation>
#include <functional>

class LineChart : public QObject {
    Q_OBJECT
public:
    explicit LineChart(QObject *parent = nullptr);
    ~LineChart() override;

    // Moves linearly from `from` to `to` over ms milliseconds, calling onValue on
    // every tick (first with `from`). A new move replaces the running one, so the
    // newest move alone drives the line. ms <= 0 jumps to `to` at once.
    void move(int ms, std::function<void(double)> onValue, double from, double to);
    // Kept for playback's start; it leaves the line where it is.
    // Stops the animation for good; later moves jump straight to their end.
    void dispose();

    // The animation of the last move (null before the first move or after dispose).
    QVariantAnimation *animation() const { return disposed ? nullptr : controller; }
    bool isRunning() const;

private:
    QVariantAnimation *controller = nullptr;
    std::function<void(double)> onValue;
    bool disposed = false;
};
