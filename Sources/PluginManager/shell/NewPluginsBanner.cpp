/*
 * Shows a one-line orange strip announcing newly found plug-ins, as a view over a NewPluginsOffer
 * that owns all of the state. The strip's text is recomputed from the offer whenever its selection
 * or banner visibility changes. Its Add button asks the offer to open the sheet, and its close
 * button asks the offer to dismiss the banner. The widget keeps no selection of its own and holds
 * the offer by reference, so the offer must outlive it.
 */
#include "shell/NewPluginsBanner.h"

#include "shell/ElidedLabel.h"
#include "shell/NewPluginsOffer.h"
#include "widgets/AppTheme.h"
#include "widgets/GlassStyle.h"
#include "widgets/Styles.h"
#include "widgets/SymbolIcons.h"
#include "widgets/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NewPluginsBanner::NewPluginsBanner(NewPluginsOffer& offer, QWidget* parent) : QWidget(parent), m_offer(offer)
{
    setObjectName(QStringLiteral("newPluginsBanner"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);

    auto* icon = new QLabel;
    // The sparkle icon is one text line tall and drawn at the screen's pixel ratio, so it stays
    // sharp.
    const int size = fontMetrics().height();
    icon->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("sparkles"), size, AppTheme::systemOrange(), devicePixelRatioF()));
    icon->setAccessibleName(QStringLiteral("New plugins"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    m_text = new ElidedLabel;
    m_text->setFont(Typography::sheetCallout());
    layout->addWidget(m_text, 1, Qt::AlignVCenter);

    m_add = new QPushButton(QStringLiteral("Add to Profiles"));
    // Kept from becoming a default button, so pressing Enter does not trigger it.
    m_add->setDefault(false);
    m_add->setAutoDefault(false);
    m_add->setFont(Typography::sheetSubheadline());
    m_add->setStyleSheet(
        Styles::filledButton(AppTheme::systemOrange(), Qt::white, 5, QStringLiteral("3px 10px"), QColor(230, 128, 0)));
    layout->addWidget(m_add, 0, Qt::AlignVCenter);

    m_dismiss = new QPushButton;
    m_dismiss->setFlat(true);
    m_dismiss->setIcon(SymbolIcons::tinted(QStringLiteral("xmark"), AppTheme::textSecondary()));
    m_dismiss->setIconSize(QSize(11, 11));
    m_dismiss->setToolTip(QString::fromUtf8(kDismissHelp));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleDescription(QString::fromUtf8(kDismissHelp));
    m_dismiss->setStyleSheet(Styles::iconButton());
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The row is laid on an orange-tinted glass surface, and the outer layout has no margins, so
    // that surface fills the banner.
    outer->addWidget(liquidGlassTinted(row, AppTheme::systemOrange(), 0));

    connect(m_add, &QPushButton::clicked, &m_offer, &NewPluginsOffer::openSheet);
    connect(m_dismiss, &QPushButton::clicked, &m_offer, &NewPluginsOffer::dismissBanner);
    connect(&m_offer, &NewPluginsOffer::selectionChanged, this, &NewPluginsBanner::refresh);
    connect(&m_offer, &NewPluginsOffer::showBannerChanged, this, &NewPluginsBanner::refresh);
    // Filled once now, so the banner shows the current offer before any signal arrives.
    refresh();
}

QString NewPluginsBanner::text() const
{
    return m_text->fullText();
}

void NewPluginsBanner::refresh()
{
    // The names give way to the width; the count of the others stays readable.
    m_text->setFullText(NewPluginsOffer::bannerText(m_offer.detectedNewPlugins()),
                        NewPluginsOffer::bannerMoreSuffix(m_offer.detectedNewPlugins().size()));
}
