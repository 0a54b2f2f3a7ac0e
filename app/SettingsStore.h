#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// What the window remembers between starts. Every field is optional: what is not there, or
// not valid, is left as the window builds it, so a first start looks as it always did.
struct RememberedSettings
{
    std::optional<quint16> vid;
    std::optional<quint16> pid;
    std::optional<QString> page; // the object name of the page shown
    std::optional<bool> rxHex;   // Ascii (false) or Hex (true) of each choice
    std::optional<bool> txHex;
    std::optional<bool> commandHex;
    std::optional<bool> rxEnable;
    std::optional<bool> txEnable;
    std::optional<QByteArray> splitter; // QSplitter::saveState()
    std::optional<QPoint> windowPosition;
    std::optional<QString> recordFolder;
    std::optional<QString> language; // "en", "de", "original" or "system"

    friend bool operator==(const RememberedSettings &, const RememberedSettings &) = default;
};

// QSettings in the standard place (~/.config/Quillon/quillon.ini). A file that cannot be read
// or parsed, or a value out of range, is ignored with a warning: the start never stops for it.
class SettingsStore
{
public:
    SettingsStore();                                 // the standard place
    explicit SettingsStore(const QString &fileName); // for tests

    QString fileName() const { return m_fileName; }

    RememberedSettings load();
    // Writes every field that is set and removes those that are not. A damaged file is first
    // kept aside as FILE.damaged; one of another format is left alone. Returns false (with a
    // warning) when nothing was written.
    bool save(const RememberedSettings &settings);
    // Forgets everything (--reset-settings).
    bool reset();

    // What load(), save() or reset() found wrong, one line each; also sent to qWarning().
    QStringList warnings() const { return m_warnings; }

    // The saved position, if a window of that frame size at that place lies wholly inside one
    // screen's free area; otherwise the window is placed as on a first start.
    static std::optional<QPoint> positionOnScreens(const std::optional<QPoint> &position,
                                                   const QSize &frameSize,
                                                   const QList<QRect> &availableGeometries);

private:
    void warn(const QString &text);

    QString m_fileName;
    bool m_damaged = false;
    std::pair<qint64, QDateTime> m_damagedStamp; // size and time of the damaged file
    bool m_otherFormat = false;
    QStringList m_warnings;
};
