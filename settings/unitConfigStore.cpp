/*
 * Holds the stored settings as an ordered list of name and value pairs and moves them to and from
 * an XML file. The list starts from the defaults in the settings table, and the type of each
 * default decides how the file's text is parsed. Restore goes back to the defaults first and lays
 * the file's values over them only if the whole file could be read. Reads and writes by name touch
 * memory alone; Save puts the list on disk.
 */
#include "settings/unitConfigStore.h"

#include "platform/FileOps.h"
#include "platform/UiText.h"
#include "settings/unitConfigTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdint>
#include <limits>

namespace {

const QString RootElement = QStringLiteral("Configuration");
const QString StoreElement = QStringLiteral("Lumiroom");
// The file needs three levels; anything far deeper is not a settings file.
constexpr int MaxDepth = 256;

// Tells text entries from the others by their QVariant type, which selects the conversion in the
// readers and in Restore.
bool IsText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}
bool IsBool(const QVariant& value) {
    return value.typeId() == QMetaType::Bool;
}

// ParseStoredBoolean recognises both words when the file is read again.
QString BooleanText(bool value) {
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// XML 1.0 cannot carry every character; drop the ones it cannot, so that a strange value
// never makes the file unreadable for the next start.
QString XmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and the index moves past its second half. A lone surrogate
        // falls through to the range test, which excludes 0xD800 to 0xDFFF, and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            out += c;
    }
    return out;
}

// Booleans are singled out because QVariant would spell them "true" and "false" in lower case.
QString TextOf(const QVariant& value) {
    if (IsBool(value))
        return BooleanText(value.toBool());
    return value.toString();
}

} // namespace

// Built on the first call and shared from then on. A ColorAndAlpha row yields two entries, the
// colour and right after it its alpha, so the list can be longer than the table.
const std::vector<TStoredSetting>& StoredSettings() {
    static const std::vector<TStoredSetting> stored = [] {
        std::vector<TStoredSetting> values;
        for (const TConfigSetting& setting : ConfigSettings()) {
            values.push_back({setting.Key, setting.Default});
            if (setting.Kind == TSettingKind::ColorAndAlpha)
                values.push_back({setting.AlphaKey, QVariant(setting.AlphaDefault)});
        }
        return values;
    }();
    return stored;
}

// Only the defaults are in place after this; the file is not read until Restore.
TConfigStore::TConfigStore(QString name) : fileName(std::move(name)) {
    ResetToDefaults();
}

// The order set here is also the order of the elements that ToXml writes.
void TConfigStore::ResetToDefaults() {
    values.clear();
    for (const TStoredSetting& setting : StoredSettings())
        values.emplace_back(setting.Name, setting.Default);
}

QVariant TConfigStore::ReadValue(const QString& name) const {
    for (const auto& entry : values) {
        if (entry.first == name)
            return entry.second;
    }
    // An invalid QVariant means the name is unknown, and the typed readers below test for it.
    // Names are compared with case.
    return QVariant();
}

// The new value replaces the old one's type as well. An unknown name is appended, so ToXml writes
// it too, but the next reset drops it.
void TConfigStore::WriteValue(const QString& name, const QVariant& value) {
    for (auto& entry : values) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    values.emplace_back(name, value);
}

// Gives -1 for an unknown name, as ParseStoredInteger does for text that is no number, so a caller
// cannot tell either from a stored -1.
int TConfigStore::ReadInteger(const QString& name) const {
    const QVariant value = ReadValue(name);
    if (!value.isValid())
        return -1;
    if (IsText(value))
        return ParseStoredInteger(value.toString());
    if (IsBool(value))
        return value.toBool() ? 1 : 0;
    return value.toInt();
}

bool TConfigStore::ReadBoolean(const QString& name) const {
    const QVariant value = ReadValue(name);
    if (!value.isValid())
        return false;
    if (IsText(value))
        return ParseStoredBoolean(value.toString());
    if (IsBool(value))
        return value.toBool();
    return value.toLongLong() != 0;
}

QString TConfigStore::ReadString(const QString& name) const {
    const QVariant value = ReadValue(name);
    return value.isValid() ? TextOf(value) : QString();
}

int TConfigStore::ParseStoredInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong number = t.toLongLong(&ok, 10);
    // Colour values are 32-bit patterns: a hand-written unsigned form of a system colour
    // (2147483653) means the same as the signed form the program writes (-2147483643).
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max())
        return -1;
    // Going through the unsigned type keeps the low 32 bits: 2147483653 is 0x80000005, which as a
    // signed number is -2147483643. Small negative numbers come out unchanged.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

bool TConfigStore::ParseStoredBoolean(const QString& text) {
    const QString t = text.trimmed();
    for (const char* word : {"TRUE", "YES", "Y"}) {
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* word : {"FALSE", "NO", "N"}) {
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Text that is none of the words counts as a number: "2" is true, "0.0" is false, and empty or
    // other text is false because the conversion fails.
    bool ok = false;
    const double number = t.toDouble(&ok);
    return ok && number != 0.0;
}

TRestoreResult TConfigStore::Restore() {
    // Besides clearing old values, this brings back the default types, which the final loop relies
    // on to choose a parser.
    ResetToDefaults();
    TRestoreResult result;

    QFile file(fileName);
    // Having no file is no error: the defaults stand and nothing is kept aside.
    if (!file.exists())
        return result;

    QString error;
    QHash<QString, QString> found; // the first element of each name wins
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        // One pass without recursion: a value's text is all the text inside its element,
        // child elements' included.
        QXmlStreamReader xml(&file);
        int depth = 0;
        bool inStore = false;
        bool storeSeen = false;
        QString valueName;
        QString valueText;
        // Depth counts open elements: 1 is the root, 2 the store element, 3 a setting. Setting
        // error ends the loop at its next test.
        while (!xml.atEnd() && error.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (++depth > MaxDepth) {
                    error = UiText("msgSettingsNested",
                                   "line %1: elements are nested more than %2 deep")
                                .arg(xml.lineNumber())
                                .arg(MaxDepth);
                    break;
                }
                const QString name = xml.name().toString();
                if (depth == 1 && name != RootElement) {
                    error = UiText("msgSettingsRoot", "the root element is \"%1\", not \"%2\"")
                                .arg(name, RootElement);
                } else if (depth == 2 && name == StoreElement && !storeSeen) {
                    // storeSeen stays set after the element closes, so a second store element is
                    // passed over.
                    inStore = storeSeen = true;
                } else if (depth == 3 && inStore) {
                    valueName = name;
                    valueText.clear();
                }
            } else if (xml.isCharacters() || xml.isEntityReference()) {
                // Text can arrive in several pieces, so it is appended. Text between settings sits
                // at depth 2 and is left out.
                if (depth >= 3 && inStore)
                    valueText += xml.text();
            } else if (xml.isEndElement()) {
                if (depth == 3 && inStore && !found.contains(valueName))
                    found.insert(valueName, valueText);
                if (depth == 2)
                    inStore = false;
                // Lowered last, because the tests above need the depth of the element being
                // closed.
                --depth;
            }
        }
        // An error found by the loop takes precedence; otherwise this picks up malformed or
        // cut-off XML reported by the reader.
        if (error.isEmpty() && xml.hasError())
            error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        file.close();
    }

    // Values gathered before the error are discarded with found, so a damaged file never gives a
    // mixture of its values and defaults.
    if (!error.isEmpty()) {
        result.Outcome = TRestoreOutcome::Unreadable;
        result.Error = error;
        result.KeptAs = KeepFileAside(fileName, result.Error);
        return result;
    }

    result.Outcome = TRestoreOutcome::Loaded;
    // Driven by the known entries: an element with an unknown name is ignored, and an entry
    // without an element keeps its default. For an integer entry, "30" becomes 30 and "abc"
    // becomes -1.
    for (auto& entry : values) {
        const auto it = found.constFind(entry.first);
        if (it == found.constEnd())
            continue;
        if (IsText(entry.second))
            entry.second = *it;
        else if (IsBool(entry.second))
            entry.second = ParseStoredBoolean(*it);
        else
            entry.second = ParseStoredInteger(*it);
    }
    return result;
}

// Each value becomes an element inside the store element inside the root, the third level where
// Restore looks. Names are written as they are, so they must be valid XML element names.
QByteArray TConfigStore::ToXml() const {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(RootElement);
    xml.writeStartElement(StoreElement);
    for (const auto& [name, value] : values)
        xml.writeTextElement(name, XmlSafe(TextOf(value)));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// A failed write leaves the values in memory as they are, and a later call tries again. The error
// text stays until a write succeeds.
bool TConfigStore::Save() {
    QString error;
    if (WriteFileWhole(fileName, ToXml(), &error)) {
        lastWriteError.clear();
        return true;
    }

    lastWriteError = error;
    if (!writeFailureReported) {
        // Set before the handler runs, so a Save made from inside it does not report again. A
        // later success does not reset it: the handler is called at most once per store.
        writeFailureReported = true;
        if (writeFailureHandler) {
            writeFailureHandler(UiText("msgSettingsSessionOnly",
                                       "The settings could not be saved to %1 (%2). Lumiroom "
                                       "keeps them for this session only.")
                                    .arg(QDir::toNativeSeparators(fileName), error));
        }
    }
    return false;
}

// Replaces the previous handler; an empty function means failures show only in Save's result and
// the last error text.
void TConfigStore::SetWriteFailureHandler(std::function<void(const QString& message)> handler) {
    writeFailureHandler = std::move(handler);
}
