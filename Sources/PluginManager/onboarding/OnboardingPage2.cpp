/*
 * Animates two profile cards over a coloured glow. Each cycle fades the glow in, makes the second
 * profile active at 1.8 s and the first at 3.6 s, and with motion schedules itself again after
 * kCycleMs. Activating a profile springs its card to 1.04 scale and the other card to 0.95. It
 * also moves the glow tween to the profile's index, so the glow colour blends between the two
 * profile colours. Each card's texts are painted with the colour they actually lie on.
 */
#include "onboarding/OnboardingPage2.h"

#include "onboarding/OnboardingPageShell.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/Tween.h"
#include "widgets/AppTheme.h"
#include "widgets/Typography.h"

#include <QPainter>

namespace {

constexpr int kSecondActiveMs = 1800;
constexpr int kFirstActiveMs = 3600;
constexpr int kDefaultAnimationMs = 350;
constexpr double kActiveScale = 1.04;
constexpr double kRestingScale = 0.95;
constexpr double kCardWidth = 150;
constexpr double kCardSpacing = 14;
constexpr double kCardPadding = 12;

// Matches the layout of paintCard: padding, the header, an 8-point gap, three plug-in lines with
// two 3-point gaps, 8 + 2 points, the badge line, then padding. Inactive cards keep the same
// height and leave the badge space empty.
double cardHeight()
{
    const double header = QFontMetricsF(Typography::onboardingCaption()).height();
    const double line = QFontMetricsF(Typography::onboardingCaption2()).height();
    return 2 * kCardPadding + header + 8 + 3 * line + 2 * 3 + 8 + 2 + line;
}

} // namespace

OnboardingPage2::OnboardingPage2(OnboardingScheduler& scheduler, QWidget* parent)
    : OnboardingPage(scheduler, parent),
      m_profiles{{QStringLiteral("Mixing Session"),
                  QStringLiteral("slider.horizontal.3"),
                  AppTheme::accentBlue(),
                  {QStringLiteral("Reverb X Pro"), QStringLiteral("Vintage EQ"), QStringLiteral("Bus Compressor")}},
                 {QStringLiteral("Mastering"),
                  QStringLiteral("waveform.badge.magnifyingglass"),
                  AppTheme::accentPink(),
                  {QStringLiteral("Limiter 6"), QStringLiteral("Mid-Side EQ"), QStringLiteral("Tape Saturator")}}}
{
    m_shell = installShell([this](QPainter& painter, const QRectF& rect) { paintIllustration(painter, rect); });
    QWidget* canvas = m_shell->illustration();
    m_spotlight = new Tween(0, canvas);
    m_glowColor = new Tween(0, canvas);
    // The starting scales follow the initial m_activeProfile, so the cards show the rest state
    // before any step runs.
    for (int i = 0; i < m_profiles.size(); ++i)
        m_cardScales.append(new Tween(i == m_activeProfile ? kActiveScale : kRestingScale, canvas));
}

QString OnboardingPage2::title() const
{
    return QStringLiteral("Profiles");
}

QString OnboardingPage2::description() const
{
    return QStringLiteral("Save your plugin setup as a profile. Switch instantly between configurations for mixing, "
                          "mastering, or different sessions.");
}

double OnboardingPage2::spotlightOpacity() const
{
    // Returns the target, so it reads 1 as soon as the fade-in has been requested.
    return m_spotlight->target();
}

void OnboardingPage2::onAppear()
{
    startProfileAnimation();
}

void OnboardingPage2::startProfileAnimation()
{
    if (!isInSheet())
        return;
    // The fade is requested only while the target is not yet 1, so later cycles leave the shown
    // spotlight alone.
    if (m_spotlight->target() != 1.0)
        m_spotlight->animateTo(1.0, kDefaultAnimationMs);
    // Each cycle switches to the second profile and back, so every cycle ends and starts with the
    // first profile active.
    later(kSecondActiveMs, [this] { setActiveProfile(1); });
    later(kFirstActiveMs, [this] { setActiveProfile(0); });
    again(kCycleMs, [this] { startProfileAnimation(); });
}

void OnboardingPage2::setActiveProfile(int index)
{
    m_activeProfile = index;
    // Tweens from the current blend towards 0 or 1 over 500 ms. glow() uses that value as the
    // mixing factor between the two profile colours.
    m_glowColor->animateTo(index, 500, QEasingCurve::InOutQuad);
    for (int i = 0; i < m_cardScales.size(); ++i)
        m_cardScales.at(i)->animateTo(i == index ? kActiveScale : kRestingScale, Tween::springMs(0.5), Tween::spring());
}

void OnboardingPage2::paintIllustration(QPainter& painter, const QRectF& rect) const
{
    const QPointF centre = rect.center();
    // The glow is a 180-point square around the centre. It is painted first so the cards lie over
    // it.
    OnboardingStyle::paintGlow(painter, QRectF(centre.x() - 90, centre.y() - 90, 180, 180), 30, glow());

    const qsizetype count = m_profiles.size();
    const double rowWidth = OnboardingStyle::rowLength(count, kCardWidth, kCardSpacing);
    const double height = cardHeight();
    for (int i = 0; i < count; ++i) {
        // The row of cards is centred horizontally, and each card is centred vertically.
        const QRectF card(centre.x() - rowWidth / 2 + i * (kCardWidth + kCardSpacing), centre.y() - height / 2,
                          kCardWidth, height);
        painter.save();
        const double scale = m_cardScales.at(i)->value();
        // Scales about the card's centre by translating to it, scaling and translating back, so
        // the card grows or shrinks in place. save() and restore() keep the transform from
        // reaching the next card.
        painter.translate(card.center());
        painter.scale(scale, scale);
        painter.translate(-card.center());
        paintCard(painter, card, i);
        painter.restore();
    }
}

QColor OnboardingPage2::glow() const
{
    // The clamp keeps the mixing factor between the first and second profile colours.
    const double t = std::clamp(m_glowColor->value(), 0.0, 1.0);
    const QColor colour = AppTheme::mix(m_profiles.at(0).color, m_profiles.at(1).color, t);
    // The alpha is 0.15 times the spotlight value, so the glow is invisible until the spotlight,
    // which starts at 0, has faded in.
    return AppTheme::withAlpha(colour, 0.15 * m_spotlight->value());
}

void OnboardingPage2::paintCard(QPainter& painter, const QRectF& rect, int index) const
{
    using namespace OnboardingStyle;
    const SampleProfile& profile = m_profiles.at(index);
    // Follows m_activeProfile, which changes at once, while the card's scale is still springing.
    const bool active = index == m_activeProfile;
    paintRoundedBox(painter, rect, 10, active ? AppTheme::withAlpha(profile.color, 0.1) : AppTheme::glassBg(),
                    active ? AppTheme::withAlpha(profile.color, 0.5) : AppTheme::glassBorder(), active ? 1.5 : 1.0);

    // The card's texts read on the card as it lies over the glow.
    const QColor ground = AppTheme::over(active ? AppTheme::withAlpha(profile.color, 0.1) : AppTheme::glassBg(),
                                         AppTheme::over(glow(), palette().color(QPalette::Window)));
    const QFont header = Typography::withWeight(Typography::onboardingCaption(), QFont::DemiBold);
    const double headerHeight = QFontMetricsF(header).height();
    const double lineHeight = QFontMetricsF(Typography::onboardingCaption2()).height();
    const QRectF content = rect.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    double y = content.top();
    paintSymbol(painter, profile.icon, QPointF(content.left() + 6, y + headerHeight / 2), 12,
                active ? profile.color : AppTheme::textTertiary());
    paintText(painter, QRectF(content.left() + 18, y, content.width() - 18, headerHeight), profile.name, header,
              active ? AppTheme::textPrimary() : AppTheme::textTertiary(), Qt::AlignLeft | Qt::AlignVCenter, ground);
    // Moves below the header and the 8-point gap to the first plug-in line.
    y += headerHeight + 8;
    for (const QString& plugin : profile.plugins) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(active ? profile.color : AppTheme::withAlpha(AppTheme::textTertiary(), 0.5));
        painter.drawEllipse(QPointF(content.left() + 2.5, y + lineHeight / 2), 2.5, 2.5);
        painter.restore();
        paintText(painter, QRectF(content.left() + 9, y, content.width() - 9, lineHeight), plugin,
                  Typography::onboardingCaption2(),
                  active ? AppTheme::textSecondary() : AppTheme::withAlpha(AppTheme::textTertiary(), 0.6),
                  Qt::AlignLeft | Qt::AlignVCenter, ground);
        // Each plug-in line advances by its height plus 3 points. This leaves 3 points after the
        // last line, which the badge step below takes back.
        y += lineHeight + 3;
    }
    // Inactive cards end after their plug-ins, although cardHeight still reserves the badge line
    // for them.
    if (!active)
        return;
    // Takes back the last 3-point gap and adds 8 + 2 points, the 10 points that cardHeight
    // reserves before the badge.
    y += 8 - 3 + 2;
    const QFont badge = Typography::withWeight(Typography::onboardingCaption2(), QFont::Medium);
    paintSymbol(painter, QStringLiteral("checkmark.circle.fill"), QPointF(content.left() + 5, y + lineHeight / 2), 10,
                profile.color);
    paintText(painter, QRectF(content.left() + 14, y, content.width() - 14, lineHeight), QStringLiteral("Active"),
              badge, profile.color, Qt::AlignLeft | Qt::AlignVCenter, ground);
}
