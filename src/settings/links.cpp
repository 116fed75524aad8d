/*
 * Shows a caption as a rich-text anchor and opens the target itself, so that a follow-up can run
 * afterwards.
 */
#include "settings/links.h"

#include "platform/shell.h"

namespace settings {

Link::Link(const QString& caption, const QString& target, QWidget* parent)
    : QLabel(parent), caption_(caption), target_(target) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Left on, QLabel would open the link itself and not emit linkActivated.
    setOpenExternalLinks(false);
    setCursor(Qt::PointingHandCursor);
    render();
    connect(this, &QLabel::linkActivated, this, [this] {
        platform::openUrl(target_);
        if (after_)
            after_();
    });
}

void Link::setTarget(const QString& target) {
    target_ = target;
    render();
}

void Link::render() {
    // Both parts are escaped, so an & or a quote cannot break the anchor.
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target_.toHtmlEscaped(), caption_.toHtmlEscaped()));
    setToolTip(target_);
}

}  // namespace settings
