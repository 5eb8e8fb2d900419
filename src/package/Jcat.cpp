/*
 * Parses the signature file into items of checksums and signatures, and finds the item that
 * belongs to a file. Input passes through narrowing steps: byte size, optional gunzip, nesting
 * depth, JSON parsing, then a limit on each list. A structural fault discards whatever was read
 * and returns a JcatSyntax problem, whereas unknown blob kinds and aliases that are not strings
 * are passed over. The pointer returned by the search leads into the caller's vector and is good
 * only as long as that is unchanged.
 */
#include "package/Jcat.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/OutsideText.h"
#include "package/Inflate.h"

namespace {

// Far more than the signatures of a package's few files need.
constexpr std::size_t LargestJcat = 1024 * 1024;
constexpr std::size_t DeepestJcat = 16;
constexpr std::size_t MostItems = 64;
constexpr std::size_t MostBlobs = 16;
constexpr std::size_t MostAliases = 16;

// Blob kinds as Jcat numbers them.
constexpr int KindSha256 = 1;
constexpr int KindPkcs7 = 3;

JcatRead Refused(std::string message) {
    JcatRead read;
    read.problem = PackageProblem{PackageFault::JcatSyntax, std::move(message)};
    return read;
}

// The deepest nesting of arrays and objects, counted before the parser (which
// recurses) sees the text.
std::size_t Depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside strings do not nest, and a backslash skips the next character so that an
        // escaped quote does not end the string. {"a":["[["]} therefore has depth 2.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The guard on closing brackets below keeps the unsigned depth from wrapping on a
            // stray one; judging such text is left to the parser.
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Accepts both kinds of slash: "fw/app.bin" and "fw\app.bin" both give "app.bin", and a name
// without a folder is returned whole.
std::string_view LastPart(std::string_view id) {
    const std::size_t slash = id.find_last_of("/\\");
    return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

}  // namespace

JcatRead ReadJcat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > LargestJcat)
        return Refused("The signature file firmware.jcat is larger than any package needs.");
    std::vector<std::uint8_t> unpacked;
    // These two bytes open every gzip stream and cannot start a JSON text, so they settle which
    // form this is.
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        auto content = Gunzip(bytes, LargestJcat);
        if (!content)
            return Refused(
                "The signature file firmware.jcat is not a whole gzip stream of at "
                "most 1 MiB.");
        unpacked = std::move(*content);
        // From here bytes views unpacked, which is declared outside this block so that it outlives
        // the parsing.
        bytes = unpacked;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (Depth(text) > DeepestJcat)
        return Refused("The signature file firmware.jcat nests deeper than a Jcat file does.");
    // The false turns exceptions off; a syntax error yields a discarded value, tested next.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Refused("The signature file firmware.jcat is not a JSON object.");
    const auto items = json.find("Items");
    if (items == json.end() || !items->is_array() || items->size() > MostItems)
        return Refused("The signature file firmware.jcat has no list of items, or too many.");

    JcatRead read;
    for (const nlohmann::json& entry : *items) {
        if (!entry.is_object()) return Refused("An item of firmware.jcat is not an object.");
        JcatItem item;
        const auto id = entry.find("Id");
        if (id == entry.end() || !id->is_string())
            return Refused("An item of firmware.jcat has no id.");
        item.id = id->get<std::string>();
        if (const auto aliases = entry.find("AliasIds"); aliases != entry.end()) {
            if (!aliases->is_array() || aliases->size() > MostAliases)
                return Refused("The item " + PrintableText(item.id) +
                               " of firmware.jcat has unreadable aliases.");
            for (const nlohmann::json& alias : *aliases)
                if (alias.is_string()) item.aliases.push_back(alias.get<std::string>());
        }
        const auto blobs = entry.find("Blobs");
        if (blobs == entry.end() || !blobs->is_array() || blobs->size() > MostBlobs)
            return Refused("The item " + PrintableText(item.id) +
                           " of firmware.jcat has no list of blobs, or "
                           "too many.");
        for (const nlohmann::json& blob : *blobs) {
            // For a blob that is not an object both iterators are end(), which leads into the
            // refusal below. The tests there must keep their order, since end() may not be
            // dereferenced.
            const auto kind = blob.is_object() ? blob.find("Kind") : blob.end();
            const auto data = blob.is_object() ? blob.find("Data") : blob.end();
            if (kind == blob.end() || !kind->is_number_integer() || data == blob.end() ||
                !data->is_string())
                return Refused("A blob of the item " + PrintableText(item.id) +
                               " of firmware.jcat has no kind or no data.");
            const int number = kind->get<int>();
            // The data is stored as it stands; whether it is proper hex or PEM is found out when
            // CheckFile uses it.
            if (number == KindSha256)
                item.blobs.push_back({JcatBlobKind::Sha256, data->get<std::string>()});
            else if (number == KindPkcs7)
                item.blobs.push_back({JcatBlobKind::Pkcs7, data->get<std::string>()});
        }
        read.items.push_back(std::move(item));
    }
    return read;
}

const JcatItem* FindJcatItem(const std::vector<JcatItem>& items, const std::string& fileName) {
    // The first match in file order wins, an item's id before its aliases. The comparison is
    // case-sensitive, unlike the one that assigns roles.
    for (const JcatItem& item : items) {
        if (LastPart(item.id) == fileName) return &item;
        for (const std::string& alias : item.aliases)
            if (LastPart(alias) == fileName) return &item;
    }
    return nullptr;
}
