/*
 * Edits one HID report as a line of hex bytes, with an optional table of its fields, and exchanges
 * it with the device through a ReportLink. The hex line is the one copy of the data: report()
 * parses it, setData() writes it, and the table is filled from it and writes back into it. Send
 * gets its status from the call itself, while Set and Get post a transfer, disable the buttons and
 * end in showResult() when the answer comes. DeviceReportLink is the link to a real device and
 * matches each answer to its callback by ticket.
 */
#include "ReportEditor.h"

#include "HexText.h"
#include "ReportDecode.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

DeviceReportLink::DeviceReportLink(HidLibrary &library, HID_DEVICE device, QObject *parent)
    : QObject(parent), m_library(library), m_device(device), m_transfer(library, device)
{
    connect(&m_transfer, &ReportTransfer::finished, this, [this](const TransferResult &result) {
        // Each request has its own answer, a refusal of a second one included.
        const auto it = m_waiting.find(result.ticket);
        // A ticket without an entry has no callback left to run.
        if (it == m_waiting.end())
            return;
        // Moved out and erased before the call, so that the callback may post another transfer
        // without disturbing the entry it is running from.
        const auto done = std::move(it->second);
        m_waiting.erase(it);
        done(result);
    });
}

// The first byte of the report is its ID, as ReportEditor::report() builds it. The status is
// returned at once, with no ticket or callback.
HidStatus DeviceReportLink::sendReport(const std::vector<std::uint8_t> &report)
{
    return m_library.HidDevice_SetOutputReport_Interrupt(m_device, report.data(),
                                                         static_cast<std::uint32_t>(report.size()));
}

void DeviceReportLink::transfer(TransferKind kind, std::vector<std::uint8_t> report,
                                std::function<void(const TransferResult &)> done)
{
    // The callback is stored under the ticket that post() returns, so an answer can only find it
    // after that.
    m_waiting[m_transfer.post(kind, std::move(report))] = std::move(done);
}

namespace {

QPushButton *makeButton(const QString &text, const QString &name, const QString &description,
                        QWidget *parent, QLayout *layout)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setAccessibleDescription(description);
    layout->addWidget(button);
    return button;
}

} // namespace

// The length counts the report ID byte, so a report of length 9 is edited as 8 data bytes. An
// output report gets Send and Set, a feature report Set and Get, an input report only Get.
ReportEditor::ReportEditor(ReportType type, std::uint8_t reportId, int length, QWidget *parent)
    : QWidget(parent), m_type(type), m_id(reportId), m_length(length)
{
    const QString prefix = namePrefix();
    setObjectName(prefix);
    const QString what =
        QLatin1String(reportTypeName(type)) + QStringLiteral(" report 0x") + hexByte(reportId);
    setAccessibleName(what);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(QStringLiteral("%1, %2 bytes").arg(what).arg(length), this);
    m_title->setObjectName(prefix + QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Report"));
    layout->addWidget(m_title);

    auto *row = new QHBoxLayout;
    layout->addLayout(row);
    m_bytes = new QLineEdit(this);
    m_bytes->setObjectName(prefix + QStringLiteral("Bytes"));
    m_bytes->setAccessibleName(QStringLiteral("%1 data bytes").arg(what));
    m_bytes->setAccessibleDescription(
        QStringLiteral("The %1 bytes after the report ID, in hex").arg(std::max(length - 1, 0)));
    m_bytes->setPlaceholderText(QStringLiteral("%1 bytes in hex").arg(std::max(length - 1, 0)));
    // No data means padding only: the line starts as zeros at the right length, which report()
    // accepts as it stands.
    setData({});
    row->addWidget(m_bytes, 1);
    m_title->setBuddy(m_bytes);

    if (type == ReportType::Output) {
        m_send = makeButton(QStringLiteral("Send"), prefix + QStringLiteral("Send"),
                            QStringLiteral("Sends the report as the Debug page does"), this, row);
        connect(m_send, &QPushButton::clicked, this, &ReportEditor::send);
    }
    if (type != ReportType::Input) {
        m_set = makeButton(QStringLiteral("Set"), prefix + QStringLiteral("Set"),
                           QStringLiteral("Sets the report on the control endpoint"), this, row);
        connect(m_set, &QPushButton::clicked, this, &ReportEditor::set);
    }
    if (type != ReportType::Output) {
        m_get = makeButton(QStringLiteral("Get"), prefix + QStringLiteral("Get"),
                           QStringLiteral("Asks the device for the report"), this, row);
        connect(m_get, &QPushButton::clicked, this, &ReportEditor::get);
    }

    m_result = new QLabel(this);
    m_result->setObjectName(prefix + QStringLiteral("Result"));
    m_result->setAccessibleName(QStringLiteral("%1 result").arg(what));
    m_result->setWordWrap(true);
    layout->addWidget(m_result);
    m_other = new QLabel(this);
    m_other->setObjectName(prefix + QStringLiteral("OtherReading"));
    m_other->setAccessibleName(QStringLiteral("%1 as answered").arg(what));
    m_other->setWordWrap(true);
    // Only showResult() brings this label up, for an answer that came without its ID.
    m_other->hide();
    layout->addWidget(m_other);
    updateButtons();
}

QString ReportEditor::namePrefix() const
{
    return QStringLiteral("report") + QLatin1String(reportTypeName(m_type)) + hexByte(m_id);
}

// Forgets a transfer that was under way on the previous link, whose answer would otherwise keep
// the buttons disabled. A null link disables them as well.
void ReportEditor::setLink(ReportLink *link)
{
    m_link = link;
    m_waiting = false;
    updateButtons();
}

void ReportEditor::updateButtons()
{
    const bool on = m_link && !m_waiting;
    // Which buttons exist depends on the report type, so some of these are null.
    for (QPushButton *button : {m_send, m_set, m_get}) {
        if (button)
            button->setEnabled(on);
    }
}

// Returns the ID followed by the typed bytes, or an empty vector when the text is not exactly
// m_length - 1 bytes of hex. With ID 2 and length 3, "0A FF" gives 02 0A FF, while "0A F" has an
// odd number of digits and gives nothing. A valid report holds at least its ID, so empty can only
// mean invalid.
std::vector<std::uint8_t> ReportEditor::report() const
{
    std::vector<std::uint8_t> out{m_id};
    const QString text = m_bytes->text().remove(QLatin1Char(' '));
    if (text.size() % 2 != 0)
        return {};
    for (int i = 0; i < text.size(); i += 2) {
        bool ok = false;
        const uint byte = text.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            return {};
        out.push_back(static_cast<std::uint8_t>(byte));
    }
    if (static_cast<int>(out.size()) != m_length)
        return {};
    return out;
}

// Takes the bytes without the ID and fits them to the report: shorter data is filled up with
// zeros, longer data is cut. With length 5, two bytes are followed by 00 00.
void ReportEditor::setData(const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(std::max(m_length - 1, 0)), 0);
    std::copy_n(data.begin(), std::min(data.size(), padded.size()), padded.begin());
    m_bytes->setText(hexBytes(padded));
}

void ReportEditor::setFields(const std::vector<ReportField> &fields)
{
    m_reportFields = fields;
    // Maps a table row to a field and one of its values. Padding gets no row, so row and field
    // index differ: a field of two values, a padding field and a field of one value give the rows
    // (0,0), (0,1) and (2,0).
    m_fieldRows.clear();
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (fields[f].isPadding())
            continue;
        for (std::size_t v = 0; v < fields[f].count; ++v)
            m_fieldRows.emplace_back(f, v);
    }
    // The table and its connections are made on the first call only; connecting again would run
    // the slots twice for each change.
    if (!m_fields) {
        m_fields = new QTableWidget(this);
        m_fields->setObjectName(namePrefix() + QStringLiteral("Fields"));
        m_fields->setAccessibleName(QStringLiteral("Field values"));
        m_fields->setAccessibleDescription(
            QStringLiteral("Each field's value; editing one changes the bytes above"));
        m_fields->setColumnCount(2);
        m_fields->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value")});
        m_fields->horizontalHeader()->setStretchLastSection(true);
        m_fields->verticalHeader()->hide();
        // Position 2 is below the title and the row with the bytes, and above the result.
        static_cast<QVBoxLayout *>(layout())->insertWidget(2, m_fields, 1);
        connect(m_fields, &QTableWidget::cellChanged, this, &ReportEditor::fieldEdited);
        // The two connections form a circle: an edited cell changes the bytes, and changed bytes
        // refill the cells. It ends in showFieldValues(), which blocks the table's signals.
        connect(m_bytes, &QLineEdit::textChanged, this, &ReportEditor::showFieldValues);
    }
    // Filling the cells would otherwise raise cellChanged and be taken for edits by the user.
    const QSignalBlocker quiet(m_fields);
    m_fields->setRowCount(int(m_fieldRows.size()));
    for (std::size_t row = 0; row < m_fieldRows.size(); ++row) {
        const auto [f, v] = m_fieldRows[row];
        const ReportField &field = fields[f];
        auto *label = new QTableWidgetItem(QString::fromStdString(fieldValueName(field, v)));
        label->setFlags(Qt::ItemIsEnabled);
        m_fields->setItem(int(row), 0, label);
        auto *value = new QTableWidgetItem;
        if (field.isConstant()) {
            // The device keeps its own value there: shown, never edited.
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            value->setToolTip(QStringLiteral("A constant field: the device does not take it"));
        }
        m_fields->setItem(int(row), 1, value);
    }
    showFieldValues();
}

// Fills the value column from the hex line. While the bytes do not parse, as in the middle of
// typing, the cells are blank rather than showing old values.
void ReportEditor::showFieldValues()
{
    if (!m_fields)
        return;
    std::vector<std::uint8_t> whole = report();
    const QSignalBlocker quiet(m_fields);
    for (std::size_t row = 0; row < m_fieldRows.size(); ++row) {
        const auto [f, v] = m_fieldRows[row];
        QTableWidgetItem *item = m_fields->item(int(row), 1);
        // Field positions count from the first data byte, so the ID in front is left out.
        item->setText(whole.empty() ? QString()
                                    : QString::number(fieldValue(m_reportFields[f],
                                                                 std::span(whole).subspan(1), v)));
    }
}

// Writes one edited value into the hex line. A refused value leaves the bytes alone, and
// showFieldValues() then puts the cell back to what they say.
void ReportEditor::fieldEdited(int row, int column)
{
    if (column != 1 || row < 0 || std::size_t(row) >= m_fieldRows.size())
        return;
    const auto [f, v] = m_fieldRows[std::size_t(row)];
    const QString text = m_fields->item(row, 1)->text().trimmed();
    bool ok = false;
    // "0x1F" is read as 31, and "010" as 10, since the base is given. The value is kept in 64 bits
    // up to the range check: 4294967297 is refused for a range of 0 to 255, where cutting it to 32
    // bits first would make it 1.
    const qlonglong value = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                                ? text.mid(2).toLongLong(&ok, 16)
                                : text.toLongLong(&ok, 10);
    const ReportField &field = m_reportFields[f];
    if (field.isConstant()) {
        showText(QStringLiteral("A constant field cannot be set: the device does not take it"));
        showFieldValues();
        return;
    }
    if (!ok || value < field.logicalMinimum || value > field.logicalMaximum) {
        showText(QStringLiteral("\"%1\" is no value of this field: a number from %2 to %3")
                     .arg(text)
                     .arg(field.logicalMinimum)
                     .arg(field.logicalMaximum));
        showFieldValues();
        return;
    }
    std::vector<std::uint8_t> whole = report();
    // With an unreadable line the edit starts from zeros, so the other fields become 0. The size
    // is at least 1 because the next step skips the ID byte.
    if (whole.empty())
        whole.assign(std::size_t(std::max(m_length, 1)), 0);
    std::vector<std::uint8_t> data(whole.begin() + 1, whole.end());
    setFieldValue(field, data, v, std::int32_t(value));
    // When this changes the text, textChanged refills the whole table, so a value typed as 0x1F
    // then shows as 31.
    setData(data);
}

QString ReportEditor::resultText() const
{
    return m_result->text();
}

void ReportEditor::showText(const QString &text)
{
    m_result->setText(text);
    m_result->setAccessibleDescription(text);
    emit resultShown();
}

// Like report(), but tells the user why there is nothing to send. The first reason that fits is
// given: with length 9, "01 0" is an odd number of digits, "0G" is not a hex digit, and "01 02" is
// 2 given where 8 are needed.
std::vector<std::uint8_t> ReportEditor::checkedReport()
{
    std::vector<std::uint8_t> out = report();
    if (out.empty()) {
        const QString text = m_bytes->text().remove(QLatin1Char(' '));
        showText(QStringLiteral("Not sent: enter %1 bytes in hex after the report ID (%2)")
                     .arg(m_length - 1)
                     .arg(text.size() % 2 != 0 ? QStringLiteral("an odd number of digits")
                          : text.contains(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")))
                              ? QStringLiteral("not a hex digit")
                              : QStringLiteral("%1 given").arg(text.size() / 2)));
    }
    return out;
}

void ReportEditor::send()
{
    if (!m_link)
        return;
    const std::vector<std::uint8_t> out = checkedReport();
    if (out.empty())
        return;
    // The raw answer of an earlier Get does not belong to this result.
    m_other->hide();
    const HidStatus status = m_link->sendReport(out);
    // The title up to its comma: the type and ID without the length.
    const QString what = m_title->text().section(QLatin1Char(','), 0, 0);
    switch (status) {
    case hidstatus::Success:
        showText(
            QStringLiteral("Sent %1 (%2 bytes)").arg(what.toLower(), QString::number(out.size())));
        break;
    case hidstatus::WriteTimeout:
        showText(QStringLiteral("The device did not take %1 in time").arg(what.toLower()));
        break;
    case hidstatus::DeviceGone:
        showText(QStringLiteral("The device is gone: it was unplugged"));
        break;
    default:
        showText(QStringLiteral("Sending %1 failed (status %2)").arg(what.toLower()).arg(status));
    }
}

void ReportEditor::set()
{
    if (!m_link)
        return;
    std::vector<std::uint8_t> out = checkedReport();
    if (out.empty())
        return;
    // Set before the transfer is posted: if the answer came within that call, setting it
    // afterwards would leave the buttons disabled.
    m_waiting = true;
    updateButtons();
    m_other->hide();
    // Written straight to the label, as showText() would emit resultShown() before there is a
    // result.
    m_result->setText(QStringLiteral("Waiting for the device…"));
    m_link->transfer(m_type == ReportType::Feature ? TransferKind::SetFeature
                                                   : TransferKind::SetOutput,
                     std::move(out), [self = QPointer(this)](const TransferResult &r) {
                         // The editor may be deleted before the device answers; the QPointer is
                         // null then and the answer is dropped.
                         if (self)
                             self->showResult(r);
                     });
}

void ReportEditor::get()
{
    if (!m_link)
        return;
    // The typed bytes play no part in a Get: the request is the ID followed by zeros, at least 2
    // bytes long even for a report of length 1.
    std::vector<std::uint8_t> ask(static_cast<std::size_t>(std::max(m_length, 2)), 0);
    ask[0] = m_id;
    m_waiting = true;
    updateButtons();
    m_other->hide();
    m_result->setText(QStringLiteral("Waiting for the device…"));
    m_link->transfer(m_type == ReportType::Feature ? TransferKind::GetFeature
                                                   : TransferKind::GetInput,
                     std::move(ask), [self = QPointer(this)](const TransferResult &r) {
                         if (self)
                             self->showResult(r);
                     });
}

void ReportEditor::showResult(const TransferResult &result)
{
    m_waiting = false;
    updateButtons();
    // Only a Get that succeeded may replace the bytes in the line; after a Set or a failure the
    // user's input stays.
    const bool got = result.status == hidstatus::Success && isGet(result.kind);
    if (got && result.idMissing) {
        // Shown with the ID put back, which is what the device most likely meant.
        setData({result.shifted.begin() + 1, result.shifted.end()});
        m_other->setText(
            QStringLiteral("Shown with the report ID put back. As answered (byte 0 taken as "
                           "the ID): %1")
                .arg(hexBytes(result.report)));
        m_other->show();
    } else if (got && !result.report.empty()) {
        // Byte 0 is the ID, which the line does not show. setData() fills an answer shorter than
        // the report with zeros.
        setData({result.report.begin() + 1, result.report.end()});
    }
    // Comes after the bytes are updated, so whoever handles resultShown() already finds the new
    // data in the line.
    showText(QString::fromStdString(transferResultText(result)));
}
