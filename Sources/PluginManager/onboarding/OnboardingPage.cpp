/*
 * Tracks whether a page is in the onboarding sheet and keeps an entry count. Every step that
 * later() schedules runs only within the same appearance that scheduled it. appear() and
 * disappear() do nothing when repeated. installShell fills the whole widget with the page frame,
 * and subclasses call it from their constructors.
 */
#include "onboarding/OnboardingPage.h"

#include "onboarding/OnboardingPageShell.h"
#include "onboarding/OnboardingScheduler.h"
#include "widgets/Motion.h"

#include <QVBoxLayout>

OnboardingPage::OnboardingPage(OnboardingScheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler)
{
}

void OnboardingPage::appear()
{
    if (m_inSheet)
        return;
    m_inSheet = true;
    // The count is bumped on entry as well as on leaving. A step scheduled before a
    // leave-and-return therefore finds a different count and does nothing, even though the page is
    // in the sheet again.
    ++m_entry;
    onAppear();
}

void OnboardingPage::disappear()
{
    if (!m_inSheet)
        return;
    m_inSheet = false;
    ++m_entry;
    onDisappear();
}

void OnboardingPage::later(int delayMs, std::function<void()> step)
{
    // The entry is captured now and compared when the step fires.
    m_scheduler.after(delayMs, this, [this, entry = m_entry, step = std::move(step)] {
        if (m_inSheet && entry == m_entry)
            step();
    });
}

void OnboardingPage::again(int delayMs, std::function<void()> step)
{
    if (Motion::enabled(this))
        later(delayMs, std::move(step));
}

OnboardingPageShell* OnboardingPage::installShell(std::function<void(QPainter&, const QRectF&)> paint)
{
    auto* shell = new OnboardingPageShell(title(), description(), std::move(paint), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    return shell;
}
