// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/port_scan.h"

#include <QStringList>

#include "texts/languages.h"

namespace {

// Language files from before these messages lack them; English beats an empty line.
QString Text(TMessage number)
{
    struct ENGLISH {
        TMessage Number;
        const char* Text;
    };
    // Fallback table, searched linearly only when the current language gives an empty text for the
    // number.
    static constexpr ENGLISH English[] = {
        { TMessage::PortNoPermission, "%1 could not be opened: you have no permission to use it." },
        { TMessage::PortPermissionRemedy,
            "Installed from its package, Loupex gives the person at the computer the "
            "microscope's port (udev rule 70-loupex.rules): unplug the microscope and plug it in "
            "again. Without that rule, run: sudo usermod -aG dialout $USER, then log out and in "
            "again." },
        { TMessage::PortHeldBy, "%1 is in use by another program: %2." },
        { TMessage::PortHeld, "%1 is in use by another program." },
        { TMessage::PortNoAnswer, "%1 opened, but no microscope answered on it." },
        { TMessage::PortNotOpened, "%1 could not be opened." },
        { TMessage::NoPorts,
            "No serial port was found: the microscope does not seem to be plugged in." },
    };
    const QString text = LanguageMessage(number);
    if (!text.isEmpty())
        return text;
    for (const ENGLISH& english : English)
        if (english.Number == number)
            return QString::fromUtf8(english.Text);
    // A number missing from both the language and the table gives an empty text.
    return {};
}

// Fills %1 (and %2) only where the text has them: a translation may leave one out.
QString Filled(const QString& text, const QString& first, const QString& second = {})
{
    // For example, "%1 is in use by another program: %2." with a port name and "app (42)" gets
    // both filled in one pass; filling %1 first would let a "%2" inside the port name be replaced
    // as well.
    QString filled = text;
    // Both at once, so a port name holding "%2" is not filled again.
    if (filled.contains(QLatin1String("%1")) && filled.contains(QLatin1String("%2")))
        return filled.arg(first, second);
    if (filled.contains(QLatin1String("%1")))
        return filled.arg(first);
    // A text with neither placeholder, or with only %2, comes back unfilled.
    return filled;
}

QString HolderList(const std::vector<platform::TPortHolder>& holders)
{
    QStringList named;
    for (const platform::TPortHolder& holder : holders) {
        // A holder without a name shows only its pid; a name "app" with pid 42 gives "app (42)",
        // and the entries are joined with commas.
        const QString pid = QString::number(holder.pid);
        named << (holder.name.empty()
                ? pid
                : QStringLiteral("%1 (%2)").arg(QString::fromStdString(holder.name), pid));
    }
    return named.join(QStringLiteral(", "));
}

} // namespace

bool PortAbsent(platform::TSerialError reason)
{
    // A device node whose hardware is gone does not open either; to the user it is absent.
    return reason == platform::TSerialError::NotFound || reason == platform::TSerialError::Gone;
}

QString ExplainScan(std::span<const TPortSeen> seen)
{
    QStringList lines;
    bool noPermission = false;
    for (const TPortSeen& port : seen) {
        // Absent ports get no line at all.
        if (PortAbsent(port.reason))
            continue;
        const QString name = QString::fromStdString(port.name);
        switch (port.reason) {
        // None means the port opened but nothing answered.
        case platform::TSerialError::None:
            lines << Filled(Text(TMessage::PortNoAnswer), name);
            break;
        case platform::TSerialError::Permission:
            // Only the flag is set here, so the remedy follows all the port lines, once, however
            // many ports lacked permission.
            noPermission = true;
            lines << Filled(Text(TMessage::PortNoPermission), name);
            break;
        case platform::TSerialError::Busy:
            lines << (port.holders.empty()
                    ? Filled(Text(TMessage::PortHeld), name)
                    : Filled(Text(TMessage::PortHeldBy), name, HolderList(port.holders)));
            break;
        // Every other reason gets the same generic line.
        default:
            lines << Filled(Text(TMessage::PortNotOpened), name);
            break;
        }
    }
    // An empty span and a scan in which every port was absent both end here.
    if (lines.isEmpty())
        return Text(TMessage::NoPorts);
    if (noPermission)
        lines << Text(TMessage::PortPermissionRemedy);
    return lines.join(QLatin1Char('\n'));
}
