#pragma once

#include <QColor>
#include <QPalette>
#include <QSettings>
#include <QString>
#include <QStringList>

/// Desktop colour schemes users really run, turned into the palette a Qt program gets under them.
namespace ColourSchemes {

/// The folder of the schemes kept as test data (Tests/Data/colour-schemes).
inline QString folder()
{
    return QStringLiteral(RACKHAND_TEST_DATA_DIR "/colour-schemes/");
}

/// The palette Qt's KDE platform theme builds from a KDE colour-scheme file (`kdeglobals` or a
/// `.colors` file): the scheme's roles for the active and inactive groups, the shades and the
/// disabled group derived from the button colour as the theme derives them. An unreadable file
/// gives `base` unchanged.
inline QPalette kdePalette(const QString& path, QPalette base = QPalette())
{
    QSettings scheme(path, QSettings::IniFormat);
    const auto colour = [&scheme](const char* key) {
        const QStringList rgb = scheme.value(QString::fromLatin1(key)).toStringList();
        return rgb.size() == 3 ? QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()) : QColor();
    };
    const QColor button = colour("Colors:Button/BackgroundNormal");
    if (!button.isValid())
        return base;
    QPalette palette = base;
    const struct {
        QPalette::ColorRole role;
        const char* key;
    } roles[] = {
        {QPalette::Button, "Colors:Button/BackgroundNormal"},
        {QPalette::Window, "Colors:Window/BackgroundNormal"},
        {QPalette::Text, "Colors:View/ForegroundNormal"},
        {QPalette::WindowText, "Colors:Window/ForegroundNormal"},
        {QPalette::Base, "Colors:View/BackgroundNormal"},
        {QPalette::Highlight, "Colors:Selection/BackgroundNormal"},
        {QPalette::HighlightedText, "Colors:Selection/ForegroundNormal"},
        {QPalette::AlternateBase, "Colors:View/BackgroundAlternate"},
        {QPalette::ButtonText, "Colors:Button/ForegroundNormal"},
        {QPalette::Link, "Colors:View/ForegroundLink"},
        {QPalette::LinkVisited, "Colors:View/ForegroundVisited"},
        {QPalette::ToolTipBase, "Colors:Tooltip/BackgroundNormal"},
        {QPalette::ToolTipText, "Colors:Tooltip/ForegroundNormal"},
    };
    for (const auto& [role, key] : roles) {
        const QColor c = colour(key);
        if (c.isValid())
            palette.setColor(role, c);
    }
    // The theme derives the rest from the button colour rather than from the scheme's effects.
    const bool light = button.value() > 128;
    const QColor dark = button.darker(light ? 200 : 50);
    const QColor dark150 = button.darker(light ? 150 : 75);
    const QColor light150 = button.lighter(light ? 150 : 200);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dark);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dark);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    palette.setColor(QPalette::Disabled, QPalette::Text, dark);
    palette.setColor(QPalette::Disabled, QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Base, button);
    palette.setColor(QPalette::Disabled, QPalette::Window, button);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, dark150);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, light150);
    palette.setBrush(QPalette::Light, button.lighter(light ? 200 : 300));
    palette.setBrush(QPalette::Midlight, light150);
    palette.setBrush(QPalette::Mid, dark150);
    palette.setBrush(QPalette::Dark, dark);
    // Placeholders follow the text, half seen, as Qt's own default gives them.
    QColor placeholder = palette.color(QPalette::Active, QPalette::Text);
    placeholder.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

} // namespace ColourSchemes
