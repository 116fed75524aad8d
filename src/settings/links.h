// Link labels: a caption that opens its target in the browser when clicked.
#pragma once

#include <QLabel>

#include <functional>

namespace settings {

class Link : public QLabel {
    Q_OBJECT
public:
    // after runs once the browser has been given the target.
    Link(const QString& caption, const QString& target, QWidget* parent = nullptr);
    void setTarget(const QString& target);
    QString target() const { return target_; }
    void setAfter(std::function<void()> after) { after_ = std::move(after); }

private:
    void render();
    QString caption_, target_;
    std::function<void()> after_;
};

}  // namespace settings
