/*
 * Reads a metainfo XML into plain strings: the component's id, texts in the user's language,
 * device GUIDs, version requirements and the first release listed. Checks on the raw text for
 * size, NUL bytes, document types and nesting come before the parser runs. The parser works inside
 * the text buffer and its nodes point into it, so the buffer must live until the last string is
 * copied out. Translations are chosen by scoring xml:lang with LanguageFit and keeping the
 * elements with the best score.
 */
#include "package/Metainfo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <rapidxml/rapidxml.hpp>
#include <string_view>

#include "common/OutsideText.h"

namespace {

using Node = rapidxml::xml_node<char>;

constexpr std::size_t LargestMetainfo = 1024 * 1024;
constexpr std::size_t DeepestMetainfo = 16;
constexpr std::size_t MostNotes = 256;

MetainfoRead Refused(PackageFault fault, std::string message) {
    MetainfoRead read;
    read.problem = PackageProblem{fault, std::move(message)};
    return read;
}

// Matches in any case, so "<!doctype" is caught too, though XML itself knows only the uppercase
// form.
bool ContainsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           }) != text.end();
}

// The deepest nesting of elements, counted before the parser (which recurses)
// sees the text. Comments and CDATA sections are passed over; anything else
// odd only makes the count larger.
std::size_t Depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') continue;
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            // Without a closing mark find returns npos, and the loop's ++i would wrap that to 0
            // and start over; the minimum makes it the end of the text and ends the loop.
            i = std::min(text.size(), text.find("-->", i));
        } else if (rest.starts_with("<![CDATA[")) {
            i = std::min(text.size(), text.find("]]>", i));
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
        } else if (!rest.starts_with("<?") && !rest.starts_with("<!")) {
            const std::size_t end = text.find('>', i);
            if (end == std::string_view::npos) break;
            if (text[end - 1] != '/') deepest = std::max(deepest, ++depth);
            i = end;
        }
    }
    return deepest;
}

std::string_view Name(const Node& node) {
    return {node.name(), node.name_size()};
}

// A missing attribute and an empty one look the same to callers. The view points into the parsed
// text and must be copied to outlast it.
std::string_view Attribute(const Node& node, const char* name) {
    const auto* attribute = node.first_attribute(name);
    return attribute ? std::string_view(attribute->value(), attribute->value_size())
                     : std::string_view();
}

// The node's text, its children's included, on one line with single spaces.
void AppendText(const Node& node, std::string& text) {
    for (const Node* child = node.first_node(); child; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_data || child->type() == rapidxml::node_cdata) {
            for (const char c : std::string_view(child->value(), child->value_size())) {
                // A run of white space becomes one space, and none is added while the text is
                // empty: "  a", a line break and "  b" give "a b".
                const bool space = std::isspace(static_cast<unsigned char>(c));
                if (!space)
                    text += c;
                else if (!text.empty() && text.back() != ' ')
                    text += ' ';
            }
        } else if (child->type() == rapidxml::node_element) {
            // Keeps a child's words apart from what came before, so "x<b>y</b>" gives "x y" and
            // not "xy".
            if (!text.empty() && text.back() != ' ') text += ' ';
            AppendText(*child, text);
        }
    }
}

std::string Text(const Node& node) {
    std::string text;
    // The walk can leave a space at the end, for instance from a line break before the closing
    // tag, which is trimmed before the text is made printable.
    AppendText(node, text);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return PrintableText(text);
}

std::string Lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// How well an xml:lang fits the user's language: 2 for "de_DE" given
// "de_DE.UTF-8", 1 for "de", 0 for none, and -1 for another language.
int LanguageFit(std::string_view lang, const std::string& language) {
    // An element without xml:lang is the untranslated text; it scores below the user's language
    // but above a foreign one, so it serves as the fallback.
    if (lang.empty()) return 0;
    std::string_view wanted = language;
    // Drops the encoding and the modifier, whichever comes first: "sr_RS@latin" becomes "sr_RS".
    // When neither is there, both finds give npos and the whole name stays.
    wanted = wanted.substr(0, std::min(wanted.find('.'), wanted.find('@')));
    if (!wanted.empty() && lang == wanted) return 2;
    // The language without its country, "sr" for "sr_RS". When no country is given it equals
    // wanted, and a match has already returned 2.
    const std::string_view base = wanted.substr(0, wanted.find('_'));
    if (!base.empty() && lang == base) return 1;
    return -1;
}

// The children named name whose xml:lang fits language best: those of the
// user's language when there are any, else the untranslated ones.
std::vector<const Node*> BestChildren(const Node& parent, const char* name,
                                      const std::string& language) {
    // Two passes, because the best score must be known before anything is chosen. With children
    // without a language, in "de" and in "fr", and the user on "de_DE", the scores are 0, 1 and
    // -1, and only "de" is kept. If all are foreign, best stays -1 and the result is empty.
    int best = -1;
    for (const Node* child = parent.first_node(name); child; child = child->next_sibling(name))
        best = std::max(best, LanguageFit(Attribute(*child, "xml:lang"), language));
    std::vector<const Node*> chosen;
    for (const Node* child = parent.first_node(name); child; child = child->next_sibling(name))
        if (best >= 0 && LanguageFit(Attribute(*child, "xml:lang"), language) == best)
            chosen.push_back(child);
    return chosen;
}

// Takes the first of several equally good children; an empty string means there was none to show.
std::string BestText(const Node& parent, const char* name, const std::string& language) {
    const auto chosen = BestChildren(parent, name, language);
    return chosen.empty() ? std::string() : Text(*chosen.front());
}

// A description's paragraphs and list items as lines, in the user's language
// where the translation has them: a translated description, or translated
// paragraphs and lists inside one description.
std::vector<std::string> Notes(const Node& release, const std::string& language) {
    std::vector<std::string> notes;
    // The language is chosen twice, first among whole descriptions and then among the blocks of
    // the chosen one, because a translation can be marked at either level.
    const auto descriptions = BestChildren(release, "description", language);
    if (descriptions.empty()) return notes;
    const Node& description = *descriptions.front();
    // Blocks with the best score are kept and the others dropped, so a partly translated
    // description shows only its translated blocks and does not mix languages.
    int best = -1;
    for (const Node* block = description.first_node(); block; block = block->next_sibling())
        best = std::max(best, LanguageFit(Attribute(*block, "xml:lang"), language));
    for (const Node* block = description.first_node(); block; block = block->next_sibling()) {
        if (block->type() != rapidxml::node_element ||
            LanguageFit(Attribute(*block, "xml:lang"), language) != best)
            continue;
        const std::string_view kind = Name(*block);
        if (kind == "p") {
            notes.push_back(Text(*block));
        } else if (kind == "ul" || kind == "ol") {
            // Counts anew for each list, so every ordered list starts at "1. "; bullets leave the
            // number untouched.
            int number = 0;
            for (const Node* item = block->first_node("li"); item; item = item->next_sibling("li"))
                notes.push_back(
                    (kind == "ul" ? std::string("- ") : std::to_string(++number) + ". ") +
                    Text(*item));
        }
        // Applied after each block, so one long list can pass the limit for a moment before the
        // surplus is cut off.
        if (notes.size() > MostNotes) notes.resize(MostNotes);
    }
    return notes;
}

}  // namespace

MetainfoRead ReadMetainfo(std::span<const std::uint8_t> bytes, const std::string& language) {
    if (bytes.size() > LargestMetainfo)
        return Refused(PackageFault::TooLarge, "The metainfo is larger than any metainfo needs.");
    // A copy is needed because rapidxml writes into the text it parses, and the caller's bytes are
    // const.
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The parser takes a NUL as the end of the text, so whatever followed one would go unread
    // without a word.
    if (text.find('\0') != std::string::npos)
        return Refused(PackageFault::MetainfoSyntax,
                       "The metainfo holds a NUL byte; it is not text.");
    // Searches the raw text, so the words are refused even inside a comment or a CDATA section.
    if (ContainsNoCase(text, "<!DOCTYPE") || ContainsNoCase(text, "<!ENTITY"))
        return Refused(PackageFault::MetainfoEntity,
                       "The metainfo declares a document type or entities, which a metainfo "
                       "never needs and which could make it expand without end.");
    // Has to come before parse, whose recursion follows the nesting of the elements.
    if (Depth(text) > DeepestMetainfo)
        return Refused(PackageFault::MetainfoDepth,
                       "The metainfo nests its elements deeper than any metainfo needs (more "
                       "than " +
                           std::to_string(DeepestMetainfo) + " levels).");

    rapidxml::xml_document<char> document;
    try {
        // Without this flag rapidxml does not compare a closing tag's name with its opening tag,
        // and "<a></b>" would pass as well-formed.
        document.parse<rapidxml::parse_validate_closing_tags>(text.data());
    } catch (const rapidxml::parse_error& error) {
        return Refused(PackageFault::MetainfoSyntax,
                       std::string("The metainfo is not well-formed XML: ") + error.what() + ".");
    }
    const Node* component = document.first_node("component");
    if (!component || Attribute(*component, "type") != "firmware")
        return Refused(PackageFault::MetainfoIncomplete,
                       "The metainfo describes no firmware component (<component "
                       "type=\"firmware\">).");

    MetainfoRead read;
    Metainfo& info = read.metainfo;
    if (const Node* id = component->first_node("id")) info.id = Text(*id);
    info.name = BestText(*component, "name", language);
    info.summary = BestText(*component, "summary", language);
    info.developer = BestText(*component, "developer_name", language);
    // Only entries of type "flashed" count. They are lowercased to match the form InstanceIdGuid
    // writes, so that the two can be compared as plain strings.
    if (const Node* provides = component->first_node("provides"))
        for (const Node* firmware = provides->first_node("firmware"); firmware;
             firmware = firmware->next_sibling("firmware"))
            if (Attribute(*firmware, "type") == "flashed")
                info.providedGuids.push_back(Lowercase(Text(*firmware)));
    // The list may stay empty, which is no fault. An entry that does have text is skipped.
    if (const Node* required = component->first_node("requires"))
        for (const Node* firmware = required->first_node("firmware"); firmware;
             firmware = firmware->next_sibling("firmware"))
            // A requirement on this device's own running firmware names no other device.
            if (Text(*firmware).empty())
                info.requirements.push_back({std::string(Attribute(*firmware, "compare")),
                                             PrintableText(Attribute(*firmware, "version"))});

    // Takes the first release in file order, without comparing versions or dates.
    const Node* releases = component->first_node("releases");
    const Node* release = releases ? releases->first_node("release") : nullptr;
    // The test for a release must stand before its version is read, since the pointer may be null.
    // The message names the first thing missing in the order id, devices, release.
    if (info.id.empty() || info.providedGuids.empty() || !release ||
        Attribute(*release, "version").empty())
        return Refused(PackageFault::MetainfoIncomplete,
                       "The metainfo lacks " +
                           std::string(info.id.empty()              ? "the component's id"
                                       : info.providedGuids.empty() ? "the devices it is for "
                                                                      "(<provides>)"
                                                                    : "a release with a version") +
                           ".");
    // Only the version is required; date and urgency are left empty when the attributes are
    // absent.
    info.release.version = PrintableText(Attribute(*release, "version"));
    info.release.date = PrintableText(Attribute(*release, "date"));
    info.release.urgency = PrintableText(Attribute(*release, "urgency"));
    info.release.notes = Notes(*release, language);
    // Everything in read is a copy, so it stays valid after the document and its text buffer are
    // gone.
    return read;
}
