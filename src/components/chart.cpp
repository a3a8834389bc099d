/*
 * Moves a value from one number to another over a given time with a linear QVariantAnimation,
 * handing each value to the latest callback. move stops any running animation and takes the new
 * callback in its place. After dispose, move hands over only the end value, at once.
 */
#include "chart.h"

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
    if (disposed) {
        if (callback) {
            callback(to);
        }
        return;
    }
    controller->stop();
    onValue = std::move(callback);
    // With no time or no distance, the callback gets the end value once and no animation runs.
    if (ms <= 0 || from == to) {
        if (onValue) {
            onValue(to);
        }
        return;
    }
    controller->setDuration(ms);
    controller->setStartValue(from);
    controller->setEndValue(to);
    // The start value is handed over before the animation starts, so the callback sees from before
    // the first tick.
    controller->setCurrentTime(0);
    if (onValue) {
        onValue(from);
    }
    controller->start();
}

void LineChart::resetAnimation() {}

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
