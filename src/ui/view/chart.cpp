/*
 * Each move wraps one QVariantAnimation and routes its ticks to the callback stored by the newest
 * move. move() stops the animation and drops the old listener before setting new values, then
 * installs the new callback. After dispose() the animation never runs again.
 */
#include "ui/view/chart.h"

#include <QEasingCurve>

LineChart::LineChart(QObject *parent) : QObject(parent), controller(new QVariantAnimation(this))
{
    controller->setEasingCurve(QEasingCurve::Linear);
    connect(controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (onValue) {
            onValue(v.toDouble());
        }
    });
}

LineChart::~LineChart() = default;

void LineChart::move(int ms, std::function<void(double)> callback, double from, double to)
{
    // After dispose, a move only reports its end value, once and at once.
    if (disposed) {
        if (callback) {
            callback(to);
        }
        return;
    }
    // Configure with no listener: changing the duration of a stopped animation
    // can report the old move's end value, which must not reach the line.
    controller->stop();
    onValue = nullptr;
    // With no time or no distance, the callback gets `to` once and no animation starts.
    if (ms <= 0 || from == to) {
        if (callback) {
            callback(to);
        }
        onValue = std::move(callback);
        return;
    }
    controller->setStartValue(from);
    controller->setEndValue(to);
    controller->setDuration(ms);
    controller->setCurrentTime(0);
    onValue = std::move(callback);
    if (onValue) {
        // The caller sees `from` at once, before the first animation tick arrives.
        onValue(from);
    }
    controller->start();
}


void LineChart::dispose()
{
    if (!disposed) {
        controller->stop();
        onValue = nullptr;
        disposed = true;
    }
}

bool LineChart::isRunning() const
{
    return !disposed && controller->state() == QAbstractAnimation::Running;
}
