/*
 * Draws the fourth onboarding page: rings that pulse around a shield symbol, and a file group of
 * document, arrow and folder that slides across below it. The constructor installs a shell that
 * paints through paintIllustration, and creates one Tween per ring plus one each for the file's
 * offset and opacity. Each tween is parented to the illustration canvas, so every value change
 * repaints that canvas. onAppear starts the ring pulses one after another through later() and
 * calls animateFile, which re-arms itself each pass through again(). Painting only reads the
 * tweens' current values.
 */
#include "onboarding/OnboardingPage4.h"

#include "onboarding/OnboardingPageShell.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/Tween.h"
#include "widgets/AppTheme.h"

#include <QPainter>

namespace {

// Peak pen alpha of the innermost ring; ringBaseOpacity divides it by the ring's number.
constexpr double kPulseOpacity = 0.6;
// At the end of a pulse a ring's radius is 40% larger than its base.
constexpr double kPulseGrowth = 0.4;
constexpr int kPulseMs = 1600;
// Ring i starts pulsing i * 350 ms after the page appears.
constexpr int kRingDelayMs = 350;
// The fade-in starts 500 ms into a pass; with the 1200 ms slide the file reaches +40 at 1700 ms,
// exactly when the fade-out starts.
constexpr int kFadeInMs = 500;
constexpr int kFadeOutMs = 1700;
// The file group moves from 40 px left of the centre to 40 px right of it.
constexpr double kFileTravel = 40;
constexpr double kFileDrop = 52;

} // namespace

OnboardingPage4::OnboardingPage4(OnboardingScheduler& scheduler, QWidget* parent) : OnboardingPage(scheduler, parent)
{
    m_shell = installShell([this](QPainter& painter, const QRectF& rect) { paintIllustration(painter, rect); });
    QWidget* canvas = m_shell->illustration();
    // Each ring's tween runs from 0 to 1 over one pulse.
    for (int i = 0; i < kRingCount; ++i)
        m_rings.append(new Tween(0, canvas));
    m_fileOffset = new Tween(0, canvas);
    m_fileOpacity = new Tween(1, canvas);
}

QString OnboardingPage4::title() const
{
    return QStringLiteral("You're in Control");
}

QString OnboardingPage4::description() const
{
    return QStringLiteral(
        "Nothing is permanently deleted unless you choose it. Rackhand just moves files — your plugins "
        "are always safe and recoverable.");
}

double OnboardingPage4::fileOffset() const
{
    // Returns the target, not the value shown now, so it reports where the slide is heading.
    return m_fileOffset->target();
}

double OnboardingPage4::fileOpacity() const
{
    return m_fileOpacity->target();
}

bool OnboardingPage4::isRingPulsing(int index) const
{
    // value() gives a null pointer for an index out of range, so a bad index reports false instead
    // of failing.
    return m_rings.value(index) && m_rings.at(index)->isRunning();
}

double OnboardingPage4::ringBaseOpacity(int index)
{
    // For example, ring 0 gets 0.6, ring 1 gets 0.3 and ring 2 gets 0.2.
    return kPulseOpacity / (index + 1);
}

void OnboardingPage4::onAppear()
{
    // The rings grow and fade, then start again from their first size, each a little later.
    for (int i = 0; i < kRingCount; ++i) {
        later(i * kRingDelayMs, [this, i] {
            // The check keeps a ring that is already pulsing from restarting when the page appears
            // again.
            if (!m_rings.at(i)->isRunning())
                m_rings.at(i)->repeatTo(1, kPulseMs, QEasingCurve::OutQuad, false);
        });
    }
    animateFile();
}

void OnboardingPage4::animateFile()
{
    // Returning here also ends the cycle, because the again() call below is never reached.
    if (!isInSheet())
        return;
    // set() stops any running slide and jumps straight to the left end, invisible, ready for the
    // next pass.
    m_fileOffset->set(-kFileTravel);
    m_fileOpacity->set(0);
    later(kFadeInMs, [this] {
        m_fileOpacity->animateTo(1, 300, QEasingCurve::InQuad);
        m_fileOffset->animateTo(kFileTravel, 1200, QEasingCurve::InOutQuad);
    });
    later(kFadeOutMs, [this] { m_fileOpacity->animateTo(0, 300, QEasingCurve::OutQuad); });
    again(kPassMs, [this] { animateFile(); });
}

void OnboardingPage4::paintIllustration(QPainter& painter, const QRectF& rect) const
{
    using namespace OnboardingStyle;
    const QPointF centre = rect.center();
    painter.save();
    for (int i = 0; i < kRingCount; ++i) {
        const double pulse = m_rings.at(i)->value();
        // For example, ring 0 has a base radius of 30 and reaches 42 at full pulse; ring 1 has a
        // base of 44.
        const double radius = (60 + 28 * i) / 2.0 * (1 + kPulseGrowth * pulse);
        // Alpha falls to zero as a ring reaches full size, so its jump back to the small size
        // cannot be seen.
        painter.setPen(QPen(AppTheme::withAlpha(AppTheme::accentPurple(), ringBaseOpacity(i) * (1 - pulse)), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.restore();
    paintSymbolGradient(painter, QStringLiteral("checkmark.shield.fill"), centre, 60, AppTheme::accentPurple(),
                        AppTheme::accentBlue());

    // The file group: a document, an arrow and a folder, sliding left to right below the shield.
    painter.save();
    painter.setOpacity(std::clamp(m_fileOpacity->value(), 0.0, 1.0));
    const QPointF group = centre + QPointF(m_fileOffset->value(), kFileDrop);
    paintSymbol(painter, QStringLiteral("doc.fill"), group - QPointF(18, 0), 13,
                AppTheme::withAlpha(AppTheme::accentBlue(), 0.8));
    paintSymbol(painter, QStringLiteral("arrow.right"), group, 10, AppTheme::textTertiary());
    paintSymbol(painter, QStringLiteral("folder.fill.badge.checkmark"), group + QPointF(18, 0), 13,
                AppTheme::withAlpha(AppTheme::accentPurple(), 0.8));
    painter.restore();
}
