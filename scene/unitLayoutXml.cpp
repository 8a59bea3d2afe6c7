// Reading and writing the layout file's bytes.
//
// The file declares iso-8859-1, so every byte is one character and paths travel as raw bytes:
// the writer escapes bytes 128 to 255 as "&#xhh;" references and the reader turns references
// back into those bytes. The reader checks that the file is well-formed XML (one root, tags
// that match, quoted attributes, no duplicate attribute, known entities only) and keeps the
// attributes of the root's child elements; everything else is checked and dropped. It works
// without recursion, so no file can exhaust the stack, and refuses elements nested deeper than
// MaxDepth, so no file can fill the memory with open tags either.
#include "scene/unitLayout.h"

#include <QSet>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Only written, not compared on reading: the reader skips a declaration that names another
// encoding in the same way and still takes the bytes one by one.
constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";

// The file needs two levels; other programs' additions get plenty more.
constexpr size_t MaxDepth = 256;

// Bytes from 0x80 up pass without being decoded, so names with letters outside ASCII are accepted.
// The parameter has to be unsigned, or those bytes could be negative and fail the test.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Folds only A to Z, so the result does not change with the locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Meant for codes above 0xFF, which is why there is no one-byte form. 0x20AC takes the second
// branch and gives the bytes E2 82 AC.
void AppendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A name for an error message, cut short when it is long.
std::string Shown(std::string_view name) {
    constexpr size_t longest = 40;
    if (name.size() <= longest)
        return std::string(name);
    return std::string(name.substr(0, longest)) + "...";
}

std::string Shown(const QByteArray& name) {
    return Shown(std::string_view(name.constData(), static_cast<size_t>(name.size())));
}

// Parses in one forward pass over bytes it does not own: the array given to the constructor must
// outlive the reader and stay unchanged. pos is the only cursor. The helpers that find a fault
// note its reason with SetFault and return false, and Read turns that into the message through
// Fail, which takes the line from pos. A reader serves one Read, since nothing sets pos back.
class TReader {
public:
    explicit TReader(const QByteArray& bytes)
        : data(bytes.constData()), size(static_cast<size_t>(bytes.size())) {}

    // Fills rootName and elements; false with a message on the first fault.
    bool Read(QByteArray& rootName, std::vector<TLayoutElement>& elements, QString& error) {
        // A UTF-8 byte order mark is passed over, though the text behind it is still read as
        // single bytes.
        if (Starts("\xEF\xBB\xBF"))
            pos += 3;
        // Prolog: the declaration (first thing, blanks aside), comments, processing
        // instructions.
        bool first = true;
        for (;;) {
            SkipBlanks();
            if (pos >= size)
                return true; // no root: an empty document
            if (Starts("<?")) {
                // first is true only while nothing but blanks has gone by, so a declaration after
                // a comment, or a second one, is refused.
                if (!SkipInstruction(first))
                    return Fail(error);
                first = false;
            } else if (Starts("<!--")) {
                if (!SkipComment())
                    return Fail(error);
                first = false;
            } else if (Starts("<!")) {
                // Without a document type no file can define entities of its own, so the five
                // names in ReadReference are all there are.
                return Fail(error, "document type declarations are not allowed");
            } else if (Starts("<")) {
                break;
            } else {
                return Fail(error, "text before the root element");
            }
        }

        ++pos;
        TLayoutElement root;
        bool empty = false;
        if (!ReadTag(root, empty))
            return Fail(error);
        // Handed over before the content is read, so that after a later fault a salvaging caller
        // still gets the root's name.
        rootName = root.Name;
        // The names of the elements still open, the root first; the size is the current depth.
        // This stack takes the place of recursion. A root closed by "/>" leaves it empty, and the
        // content loop does not run.
        std::vector<QByteArray> open;
        if (!empty)
            open.push_back(root.Name);

        // Content, down to any depth; only the root's children are kept.
        TLayoutElement element;
        while (!open.empty()) {
            // SkipText also stops at the end of the data, so text that runs out is caught here on
            // the next round.
            if (pos >= size)
                return Fail(error, "the element \"" + Shown(open.back()) + "\" is not closed");
            if (data[pos] != '<') {
                if (!SkipText())
                    return Fail(error);
                continue;
            }
            // The order of the tests matters: the comment and CDATA marks both begin with "<!", so
            // they come before the branch that refuses it. What is left at the end is a start tag.
            if (Starts("</")) {
                pos += 2;
                const size_t nameStart = pos;
                if (!SkipName())
                    return Fail(error, "a closing tag without a name");
                const std::string_view name(data + nameStart, pos - nameStart);
                // Compared byte for byte, so a closing tag in another case does not match.
                if (name != std::string_view(open.back().constData(),
                                             static_cast<size_t>(open.back().size())))
                    return Fail(error, "the closing tag \"" + Shown(name) + "\" does not match \"" +
                                           Shown(open.back()) + "\"");
                SkipBlanks();
                if (!Expect('>'))
                    return Fail(error, "a closing tag is not ended by \">\"");
                open.pop_back();
            } else if (Starts("<!--")) {
                if (!SkipComment())
                    return Fail(error);
            } else if (Starts("<![CDATA[")) {
                // The opening mark is nine bytes long. Nothing inside the section is checked, not
                // even "&" or "<".
                const size_t end = Find("]]>", pos + 9);
                if (end == npos)
                    return Fail(error, "a CDATA section is not closed");
                pos = end + 3;
            } else if (Starts("<?")) {
                if (!SkipInstruction(false))
                    return Fail(error);
            } else if (Starts("<!")) {
                return Fail(error, "markup that is not allowed inside an element");
            } else {
                ++pos;
                // ReadTag appends to the list it is given, and the duplicate check and the name
                // sharing both go by its size, so it must start empty.
                element.Name.clear();
                element.Attributes.clear();
                if (!ReadTag(element, empty))
                    return Fail(error);
                // Only elements that stay open take room on the stack, so one closed by "/>" is
                // let through at any depth the stack can reach.
                if (!empty && open.size() >= MaxDepth)
                    return Fail(error, "elements are nested more than " + std::to_string(MaxDepth) +
                                           " deep");
                if (!empty)
                    open.push_back(element.Name);
                // Picks the direct children of the root. An open child has just been pushed, which
                // makes the size 2; a child closed by "/>" leaves it at 1. With b and c under the
                // root and an empty d inside c, d is met at size 2 where 1 is asked for, so it is
                // dropped.
                if (open.size() == (empty ? 1u : 2u)) {
                    elements.push_back(std::move(element));
                    // A moved-from element has no defined content, so the next round gets a new
                    // one.
                    element = TLayoutElement();
                }
            }
        }

        // After the root: blanks, comments and processing instructions only.
        for (;;) {
            SkipBlanks();
            if (pos >= size)
                return true;
            // A second root element or any text ends up in the last branch, because a document has
            // just one root.
            if (Starts("<!--")) {
                if (!SkipComment())
                    return Fail(error);
            } else if (Starts("<?")) {
                if (!SkipInstruction(false))
                    return Fail(error);
            } else {
                return Fail(error, "content after the root element");
            }
        }
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // pos does not pass size, so the subtraction cannot wrap, and testing the length first keeps
    // memcmp inside the data.
    bool Starts(const char* text) const {
        const size_t n = std::strlen(text);
        return size - pos >= n && std::memcmp(data + pos, text, n) == 0;
    }

    // Gives a position from the start of the data, not from the place where the search began.
    size_t Find(const char* text, size_t from) const {
        const std::string_view all(data, size);
        const size_t at = from <= size ? all.find(text, from) : std::string_view::npos;
        return at == std::string_view::npos ? npos : at;
    }

    void SkipBlanks() {
        while (pos < size && IsLayoutBlank(data[pos]))
            ++pos;
    }

    // Moves on only after a match, so a fault is reported at the byte that did not fit.
    bool Expect(char c) {
        if (pos < size && data[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    // Leaves pos behind the name. Callers remember where it was before and take the bytes between
    // as the name; on failure pos has not moved.
    bool SkipName() {
        if (pos >= size || !IsNameStart(static_cast<unsigned char>(data[pos])))
            return false;
        ++pos;
        while (pos < size && IsNameChar(static_cast<unsigned char>(data[pos])))
            ++pos;
        return true;
    }

    // Returns false so that a helper can note the reason and give up in one statement.
    bool SetFault(const char* message) {
        fault = message;
        return false;
    }

    bool SkipComment() {
        // The search starts behind the four bytes of the opening mark, so its own dashes cannot
        // serve as part of the end. An unclosed comment leaves pos where it began, and the message
        // names that line.
        const size_t end = Find("-->", pos + 4);
        if (end == npos)
            return SetFault("a comment is not closed");
        pos = end + 3;
        return true;
    }

    // "<?target ...?>"; the target "xml" only where the declaration may stand.
    bool SkipInstruction(bool declarationAllowed) {
        pos += 2;
        const size_t nameStart = pos;
        if (!SkipName())
            return SetFault("a processing instruction without a name");
        const std::string_view target(data + nameStart, pos - nameStart);
        // The case of the target is ignored, so "XML" is held to the same rule. Other targets may
        // stand wherever an instruction is accepted.
        if (EqualsNoCase(target, "xml") && !declarationAllowed)
            return SetFault("the XML declaration is not at the start of the file");
        const size_t end = Find("?>", pos);
        if (end == npos)
            return SetFault("a processing instruction is not closed");
        pos = end + 2;
        return true;
    }

    // Character data up to the next "<": references must be well-formed.
    bool SkipText() {
        // Takes the decoded bytes of the references, which are only checked here and then dropped
        // with it.
        QByteArray scratch;
        while (pos < size && data[pos] != '<') {
            if (data[pos] == '&') {
                if (!ReadReference(scratch))
                    return false;
            } else if (data[pos] == '>' && pos >= 2 && data[pos - 1] == ']' &&
                       data[pos - 2] == ']') {
                // XML keeps this sequence for the end of a CDATA section.
                return SetFault("\"]]>\" in text");
            } else {
                ++pos;
            }
        }
        return true;
    }

    // At "&": appends the referenced bytes.
    bool ReadReference(QByteArray& out) {
        ++pos;
        // The semicolon must come within twelve bytes, so a stray "&" costs only a short look. The
        // longest form accepted needs eleven: "#x", eight digits and the semicolon.
        const size_t end = pos + 12 < size ? pos + 12 : size;
        size_t semi = pos;
        while (semi < end && data[semi] != ';')
            ++semi;
        if (semi >= end || data[semi] != ';')
            return SetFault("an \"&\" that does not start a reference");
        const std::string_view body(data + pos, semi - pos);
        pos = semi + 1;
        if (!body.empty() && body[0] == '#') {
            const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
            const std::string_view digits = body.substr(hex ? 2 : 1);
            // Eight digits fit 32 bits even in hex, where FFFFFFFF is the largest, so a huge
            // number cannot wrap around into a valid code.
            if (digits.empty() || digits.size() > 8)
                return SetFault("a malformed character reference");
            char32_t code = 0;
            for (char c : digits) {
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    return SetFault("a malformed character reference");
                // For "#xe9" the code goes from 14 to 14 * 16 + 9 = 233, which is then stored as
                // the single byte E9.
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
            // Zero, the surrogate halves and anything above the last Unicode code point are not
            // characters.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return SetFault("a character reference to no character");
            // Up to 255 a reference stands for one byte of the file's single-byte encoding.
            if (code <= 0xFF)
                out += static_cast<char>(code);
            else
                AppendUtf8(out, code);
            return true;
        }
        static constexpr std::pair<std::string_view, char> entities[] = {
            {"quot", '"'}, {"amp", '&'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
        for (const auto& [name, value] : entities) {
            // More lenient than XML, where entity names depend on case.
            if (EqualsNoCase(body, name)) {
                out += value;
                return true;
            }
        }
        return SetFault("an unknown entity");
    }

    // After "<": the name, the attributes and ">" or "/>".
    bool ReadTag(TLayoutElement& element, bool& empty) {
        const size_t nameStart = pos;
        if (!SkipName())
            return SetFault("a tag without a valid name");
        element.Name = QByteArray(data + nameStart, static_cast<qsizetype>(pos - nameStart));
        for (;;) {
            const size_t before = pos;
            SkipBlanks();
            if (pos >= size)
                return SetFault("a tag is not closed");
            if (data[pos] == '>') {
                ++pos;
                empty = false;
                return true;
            }
            if (Starts("/>")) {
                pos += 2;
                empty = true;
                return true;
            }
            // SkipBlanks found nothing and the tag has not ended, so the next attribute touches
            // the name or the quoted value before it.
            if (pos == before)
                return SetFault("attributes must be separated by blanks");
            const size_t attrStart = pos;
            if (!SkipName())
                return SetFault("a malformed attribute");
            const std::string_view name(data + attrStart, pos - attrStart);
            SkipBlanks();
            if (!Expect('='))
                return SetFault("an attribute without a value");
            SkipBlanks();
            if (pos >= size || (data[pos] != '"' && data[pos] != '\''))
                return SetFault("an attribute value without quotes");
            const char quote = data[pos++];
            QByteArray value;
            // Start of the bytes not yet copied. Plain bytes are appended in runs: a reference
            // ends the run, ReadReference adds its own bytes, and a new run starts behind it. A
            // value with one reference in the middle takes three appends.
            size_t runStart = pos;
            for (;;) {
                if (pos >= size)
                    return SetFault("an attribute value is not closed");
                const char c = data[pos];
                // Only the quote that opened the value ends it; the other kind is an ordinary
                // character.
                if (c == quote)
                    break;
                if (c == '<')
                    return SetFault("\"<\" inside an attribute value");
                if (c == '&') {
                    value.append(data + runStart, static_cast<qsizetype>(pos - runStart));
                    if (!ReadReference(value))
                        return false;
                    runStart = pos;
                } else {
                    ++pos;
                }
            }
            value.append(data + runStart, static_cast<qsizetype>(pos - runStart));
            ++pos;
            // Runs once for each attribute, before it is stored. IsDuplicate counts on that to
            // keep its set complete.
            if (IsDuplicate(element, name))
                return SetFault("an attribute appears twice in one element");
            // The size before the append is the position of the new attribute, which is what
            // SharedName compares by.
            element.Attributes.emplace_back(SharedName(element.Attributes.size(), name),
                                            std::move(value));
        }
    }

    // Records have about twenty attributes: a linear search. A hand-made element with very
    // many of them gets a set, so no file makes reading quadratic.
    bool IsDuplicate(const TLayoutElement& element, std::string_view name) {
        const size_t count = element.Attributes.size();
        constexpr size_t linearLimit = 32;
        if (count < linearLimit) {
            for (const auto& [existing, unused] : element.Attributes) {
                if (std::string_view(existing.constData(), static_cast<size_t>(existing.size())) ==
                    name)
                    return true;
            }
            return false;
        }
        // Reached at the 33rd attribute: the 32 stored names go into the set, and later names are
        // added one at a time below. Clearing it here also removes the names of an earlier
        // element.
        if (count == linearLimit) {
            seen.clear();
            for (const auto& [existing, unused] : element.Attributes)
                seen.insert(existing);
        }
        const QByteArray key(name.data(), static_cast<qsizetype>(name.size()));
        if (seen.contains(key))
            return true;
        seen.insert(key);
        return false;
    }

    // Records repeat the same attribute names in the same order: share the previous record's
    // name bytes instead of allocating each name again.
    QByteArray SharedName(size_t index, std::string_view name) {
        // Compares with the last name seen at this position. QByteArray shares its bytes between
        // copies, so a match costs no allocation.
        if (index < names.size() &&
            std::string_view(names[index].constData(), static_cast<size_t>(names[index].size())) ==
                name)
            return names[index];
        QByteArray copy(name.data(), static_cast<qsizetype>(name.size()));
        // Positions rise by one from 0 in each element, so a new one is at most one past the end
        // and the list gets no gaps.
        if (index < names.size())
            names[index] = copy;
        else if (index == names.size())
            names.push_back(copy);
        return copy;
    }

    // Without a message, the reason noted by SetFault is used. Lines are counted only here, so
    // that reading a good file does not pay for it. Only line feeds count, which makes CR LF one
    // line end. The text is taken as Latin-1, one character per byte, as names from the file may
    // hold any byte from 0x80 up.
    bool Fail(QString& error, const std::string& message = std::string()) {
        if (!message.empty())
            fault = message;
        int line = 1;
        for (size_t i = 0; i < pos && i < size; ++i)
            line += data[i] == '\n';
        error = QStringLiteral("line %1: %2").arg(line).arg(QString::fromLatin1(fault));
        return false;
    }

    const char* data;
    size_t size;
    size_t pos = 0;
    std::string fault = "not a well-formed layout file";
    // The latest attribute name at each position, kept from one element to the next.
    std::vector<QByteArray> names;
    // In use only for an element with more than 32 attributes.
    QSet<QByteArray> seen;
};

// The reverse of ReadReference: each form written here is read back as the same byte.
void AppendEscaped(QByteArray& out, const QByteArray& value) {
    static const char hexDigits[] = "0123456789abcdef";
    for (const char c : value) {
        // As a signed char a byte from 0x80 up would be negative, and the shift below would index
        // outside hexDigits.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (byte >= 0x80) {
                // Six characters without a closing zero, so append needs the length. The UTF-8
                // bytes C3 A9 become two references, "&#xc3;" and "&#xa9;", and are read back as
                // the same two bytes.
                const char ref[6] = {'&', '#', 'x', hexDigits[byte >> 4], hexDigits[byte & 0xF],
                                     ';'};
                out.append(ref, 6);
            } else {
                out += c;
            }
        }
    }
}

} // namespace

QByteArray TLayoutDocument::ToBytes() const {
    QByteArray out;
    // Only a guess that saves regrowing. Half of each value's length is added for escapes; a value
    // with many of them makes the array grow, with the same result.
    qsizetype estimate = 64 + 2 * rootName.size();
    for (const TLayoutElement& element : elements) {
        estimate += 8 + element.Name.size();
        for (const auto& [name, value] : element.Attributes)
            estimate += 4 + name.size() + value.size() + value.size() / 2;
    }
    out.reserve(estimate);
    out += Declaration;
    // A nameless root with records cannot be written as it is; it takes the usual name.
    const QByteArray root =
        rootName.isEmpty() && !elements.empty() ? QByteArray("Lumiroom_Items") : rootName;
    // With neither a name nor records only the declaration is written, which reads back as a
    // document without a root.
    if (root.isEmpty())
        return out;
    out += '<';
    out += root;
    if (elements.empty()) {
        out += "/>\r\n";
        return out;
    }
    out += ">\r\n";
    for (const TLayoutElement& element : elements) {
        out += "  <";
        out += element.Name;
        // Attributes keep their order, including those this program does not use. Names go out
        // unescaped: they passed the reader's name check or are the fixed ones of WriteLayout.
        for (const auto& [name, value] : element.Attributes) {
            out += ' ';
            out += name;
            out += "=\"";
            AppendEscaped(out, value);
            out += '"';
        }
        // Records are written without content, since whatever stood inside them was dropped on
        // reading.
        out += "/>\r\n";
    }
    out += "</";
    out += root;
    out += ">\r\n";
    return out;
}

bool TLayoutDocument::FromBytes(const QByteArray& bytes, QString* error, bool salvage) {
    QByteArray newRoot;
    std::vector<TLayoutElement> newElements;
    QString message;
    // Reads into local variables, so the document is touched only once the outcome is known.
    TReader reader(bytes);
    if (!reader.Read(newRoot, newElements, message)) {
        // Also marks the index invalid, so records salvaged below are indexed at the next lookup.
        Clear();
        if (error)
            *error = message;
        if (salvage) {
            // Records are taken when their start tag is complete: each one here is whole.
            elements = std::move(newElements);
            // A fault before the root's tag was complete gives no name, and the document keeps the
            // one it had.
            if (!newRoot.isEmpty())
                rootName = std::move(newRoot);
        }
        return false;
    }
    // On success the old name goes even when the new one is empty.
    rootName = std::move(newRoot);
    elements = std::move(newElements);
    // The index still holds positions in the old records and must not be used for the new ones.
    indexValid = false;
    pathIndex.clear();
    return true;
}
