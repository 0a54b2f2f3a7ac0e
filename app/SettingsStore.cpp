/*
 * Keeps the remembered settings in an INI file and guards that file against loss. load checks the
 * file as a whole, then value by value, and falls back to defaults where something is wrong. What
 * it finds out about the file stays in m_damaged, m_damagedStamp and m_otherFormat, and save acts
 * on these, so load has to come first for save to set a damaged file aside or refuse a newer one.
 * Problems go through warn and do not throw. The text forms written by save and the parsers used
 * by load have to be changed together.
 */
#include "SettingsStore.h"

#include "Hex.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Written by each save that goes ahead. load takes a file with this number or with none; raising
// it makes programs with a lower number leave the file alone.
constexpr int kFormat = 1;
// Ours holds a few hundred bytes. One far larger is not ours to read (QSettings would hold all
// of it in memory, and take seconds to write it back at every close).
constexpr qint64 kMostBytes = 1 << 20;

// Hex IDs as the fields show them: one to four digits.
std::optional<quint16> hexId(const QVariant &value)
{
    const QString text = value.toString();
    bool ok = false;
    const uint id = text.toUInt(&ok, 16);
    // toUInt accepts a leading plus, hence the sign checks. The limit of four characters keeps the
    // value within 0xFFFF, so the cast loses nothing: "1A2B" gives 6699, "12345" is refused.
    if (!ok || text.isEmpty() || text.size() > 4 || text.startsWith(QLatin1Char('+')) ||
        text.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return static_cast<quint16>(id);
}

// Takes just the two words that save writes. "1" or "True" gives no value, so load warns and keeps
// the default.
std::optional<bool> flag(const QVariant &value)
{
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

// The temporary QSettings is used solely to learn where the platform keeps a user's INI file; load
// and save open that path themselves.
SettingsStore::SettingsStore()
    : m_fileName(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillon"),
                           QStringLiteral("quillon"))
                     .fileName())
{}

SettingsStore::SettingsStore(const QString &fileName) : m_fileName(fileName) {}

// Kept in the list for the program to show and also logged, so a problem is seen without the
// window too.
void SettingsStore::warn(const QString &text)
{
    m_warnings << text;
    qWarning().noquote() << "quillon:" << text;
}

RememberedSettings SettingsStore::load()
{
    RememberedSettings result;
    // Both flags describe the file as this load finds it, so those of an earlier load are dropped.
    m_damaged = false;
    m_otherFormat = false;
    const QFileInfo info(m_fileName);
    // No file is the normal first start and gives the defaults without a warning.
    if (!info.exists())
        return result;
    // Kept aside at the next save only while it is still this file, not one another window
    // has written since.
    const auto markDamaged = [&] {
        m_damaged = true;
        // Size and time of change together identify the file; save compares them before it moves
        // anything.
        m_damagedStamp = {info.size(), info.lastModified()};
    };
    // QSettings reads an unreadable file as an empty one; say so instead.
    QFile probe(m_fileName);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("settings file %1 cannot be read (%2); starting with the defaults")
                 .arg(m_fileName,
                      info.isFile() ? probe.errorString() : QStringLiteral("not a file")));
        // A folder of that name is not marked, so save does not try to move it aside.
        if (info.isFile())
            markDamaged();
        return result;
    }
    probe.close();
    // Checked before QSettings is constructed, since that is what would read the whole file.
    if (info.size() > kMostBytes) {
        warn(QStringLiteral("settings file %1 is too large (%2 bytes) to be a settings file; "
                            "starting with the defaults")
                 .arg(m_fileName)
                 .arg(info.size()));
        markDamaged();
        return result;
    }
    QSettings settings(m_fileName, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        warn(QStringLiteral("settings file %1 is damaged; starting with the defaults")
                 .arg(m_fileName));
        markDamaged();
        return result;
    }
    // A file without the key is not refused; its values are read like those of format 1.
    if (settings.contains(QStringLiteral("format"))) {
        bool isNumber = false;
        // With kFormat 1, "2" is a later format, "1" goes on to the values, and "0" or "abc"
        // counts as damaged.
        const int format = settings.value(QStringLiteral("format")).toString().toInt(&isNumber);
        // A later version's; not one a cut or garbled file only seems to be.
        if (isNumber && format > kFormat) {
            warn(QStringLiteral("settings file %1 is of another format; starting with the "
                                "defaults")
                     .arg(m_fileName));
            // Makes save refuse to write until reset, or another load, clears it.
            m_otherFormat = true;
            return result;
        }
        if (!isNumber || format != kFormat) {
            warn(QStringLiteral("settings file %1 is damaged; starting with the defaults")
                     .arg(m_fileName));
            markDamaged();
            return result;
        }
    }
    // Each value on its own: one that is wrong costs only itself.
    const auto read = [&](const char *key, auto parse, auto &field) {
        const QString name = QString::fromLatin1(key);
        // A missing key keeps the default in silence; the warning is for a value that is there but
        // does not parse.
        if (!settings.contains(name))
            return;
        if (auto value = parse(settings.value(name)))
            field = *value;
        else
            warn(QStringLiteral("settings file %1: %2 = \"%3\" is not valid; ignored")
                     .arg(m_fileName, name, settings.value(name).toString()));
    };
    const auto text = [](const QVariant &value) -> std::optional<QString> {
        // An unquoted comma in an INI value makes QSettings return a list, which is refused here
        // instead of being turned into an empty text.
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return std::nullopt;
        return value.toString();
    };
    read("device/vid", hexId, result.vid);
    read("device/pid", hexId, result.pid);
    read("window/page", text, result.page);
    read(
        "window/position",
        [](const QVariant &value) -> std::optional<QPoint> {
            // Written by hand without quotes, "x,y" reads as a list.
            const QStringList parts = value.typeId() == QMetaType::QStringList
                                          ? value.toStringList()
                                          : value.toString().split(QLatin1Char(','));
            bool okX = false, okY = false;
            // Either form of 10,20 ends as two parts and gives QPoint(10, 20); "10" or "10,20,30"
            // is refused.
            if (parts.size() != 2)
                return std::nullopt;
            const int x = parts[0].trimmed().toInt(&okX), y = parts[1].trimmed().toInt(&okY);
            if (!okX || !okY)
                return std::nullopt;
            return QPoint(x, y);
        },
        result.windowPosition);
    read(
        "window/splitter",
        [](const QVariant &value) -> std::optional<QByteArray> {
            // With this option a bad character yields an empty array, so the one check for empty
            // covers both broken and missing data.
            const QByteArray bytes = QByteArray::fromBase64(
                value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (bytes.isEmpty())
                return std::nullopt;
            return bytes;
        },
        result.splitter);
    read("debug/rxHex", flag, result.rxHex);
    read("debug/txHex", flag, result.txHex);
    read("debug/commandHex", flag, result.commandHex);
    read("debug/rxEnable", flag, result.rxEnable);
    read("debug/txEnable", flag, result.txEnable);
    read("record/folder", text, result.recordFolder);
    read(
        "window/language",
        [](const QVariant &value) -> std::optional<QString> {
            const QString language = value.toString();
            if (language == QLatin1String("en") || language == QLatin1String("de") ||
                language == QLatin1String("original") || language == QLatin1String("system"))
                return language;
            return std::nullopt;
        },
        result.language);
    return result;
}

bool SettingsStore::save(const RememberedSettings &values)
{
    // Another version's settings (a newer Quillon's, most likely) are not ours to write over.
    if (m_otherFormat) {
        warn(QStringLiteral("settings are not written: %1 is of another format (--reset-settings "
                            "starts it anew)")
                 .arg(m_fileName));
        return false;
    }
    const QFileInfo info(m_fileName);
    // Renames the file if it is still the one load rejected. If another window has saved since,
    // size or time differ and its good file is left in place to be updated.
    if (m_damaged && info.isFile() &&
        m_damagedStamp == std::pair(info.size(), info.lastModified())) {
        const QString aside = m_fileName + QStringLiteral(".damaged");
        // QFile::rename does not replace an existing file, so an earlier copy has to go first; one
        // damaged file is kept at most.
        QFile::remove(aside);
        // Should the rename fail, the file is deleted, because QSettings would otherwise start
        // from the damaged content and carry it along.
        if (QFile::rename(m_fileName, aside))
            warn(QStringLiteral("the damaged settings file is kept as %1").arg(aside));
        else
            QFile::remove(m_fileName);
    }
    // Done once: the file written below is good, and the next save must not set it aside.
    m_damaged = false;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSettings settings(m_fileName, QSettings::IniFormat);
    const auto put = [&](const char *key, const auto &field, auto form) {
        const QString name = QString::fromLatin1(key);
        // A value that is not set removes its key, so an old one does not come back at the next
        // load. Keys not named below stay as they are in the file.
        if (field)
            settings.setValue(name, form(*field));
        else
            settings.remove(name);
    };
    // Has to give what hexId reads back: hex digits without a sign, four at most.
    const auto idText = [](quint16 id) { return QString::fromStdString(hex::number(id, 4)); };
    const auto same = [](const auto &value) { return value; };
    const auto word = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    settings.setValue(QStringLiteral("format"), kFormat);
    put("device/vid", values.vid, idText);
    put("device/pid", values.pid, idText);
    put("window/page", values.page, same);
    put("window/position", values.windowPosition,
        [](QPoint p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); });
    // The splitter state is binary, so it is stored as Base64, which load decodes strictly.
    put("window/splitter", values.splitter,
        [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); });
    put("debug/rxHex", values.rxHex, word);
    put("debug/txHex", values.txHex, word);
    put("debug/commandHex", values.commandHex, word);
    put("debug/rxEnable", values.rxEnable, word);
    put("debug/txEnable", values.txEnable, word);
    put("record/folder", values.recordFolder, same);
    put("window/language", values.language, same);
    // setValue changes memory first; without sync a failed write would not yet show in status.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        warn(QStringLiteral("settings could not be written to %1").arg(m_fileName));
        return false;
    }
    return true;
}

bool SettingsStore::reset()
{
    // Cleared so that a later save writes a new file, even where load had found another format.
    m_damaged = false;
    m_otherFormat = false;
    // A file that does not exist counts as reset.
    if (!QFileInfo::exists(m_fileName) || QFile::remove(m_fileName))
        return true;
    warn(QStringLiteral("settings file %1 could not be removed").arg(m_fileName));
    return false;
}

// Returns the position unchanged if the whole frame lies within the free area of one screen,
// otherwise nothing. A frame across two screens is refused, as is any position when the list is
// empty.
std::optional<QPoint> SettingsStore::positionOnScreens(const std::optional<QPoint> &position,
                                                       const QSize &frameSize,
                                                       const QList<QRect> &availableGeometries)
{
    if (!position)
        return std::nullopt;
    // In 64 bits: a position from the file may lie where its frame's far edge is no int.
    const auto inside = [](qint64 start, qint64 length, qint64 areaStart, qint64 areaLength) {
        // Touching the far edge still counts as inside: on an area from 0 with width 1920, a frame
        // 829 wide fits at 1091, as 1091 + 829 = 1920, but not at 1092.
        return areaStart <= start && start + length <= areaStart + areaLength;
    };
    for (const QRect &area : availableGeometries)
        if (inside(position->x(), frameSize.width(), area.x(), area.width()) &&
            inside(position->y(), frameSize.height(), area.y(), area.height()))
            return position;
    return std::nullopt;
}
