/*
 * Builds signed firmware cabinets by running jcat-tool and gcab in a workshop directory, and lists
 * the ways in which such a package can be wrong. A test first calls MakeCertificates, because
 * signing reads the signer's files from that same directory, and then passes a Recipe to
 * MakePackage. The steps hand their results on as files there: payload and metainfo are written,
 * signed into firmware.jcat and packed, with the recipe's hooks run after signing and after
 * packing. WrongPackages gives changes to apply to a Recipe, each with the fault, exit code and
 * message expected of it.
 */
#include "PackageRecipe.h"

#include <algorithm>

#include "StandInImage.h"

namespace packages {

namespace {

// Replaces text in the bytes with another of the same length.
void Replace(std::vector<std::uint8_t>& bytes, const std::string& from, const std::string& to) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // A fatal assertion returns from this function alone, so the bytes stay unchanged and the
    // caller carries on. It also needs the function to return void.
    ASSERT_NE(at, bytes.end()) << from;
    // Overwrites in place, so nothing after the text moves and the cabinet's offsets stay valid. A
    // longer replacement would run over the bytes that follow.
    std::copy(to.begin(), to.end(), at);
}

// Reads a little-endian 32-bit number, the byte order of cabinet fields: bytes 01 02 00 00 give
// 513. The four bytes must exist, as nothing checks the range. The top byte is widened before its
// shift because it would not fit a signed int from 0x80 up.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The reverse of Word: 513 is stored as 01 02 00 00. It overwrites four existing bytes and never
// lengthens the vector.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The arguments are pasted in unescaped, so they must not contain XML's special characters. An
// empty requiresAtLeast leaves out the whole requires element. WrongPackages edits this text by
// searching for "<component", "Fixes", "<p>" and the releases tags, so those must stay in it.
std::string Metainfo(const std::string& version, const std::vector<std::string>& guids,
                     const std::string& requiresAtLeast) {
    std::string provides;
    for (const std::string& guid : guids)
        provides += "    <firmware type=\"flashed\">" + guid + "</firmware>\n";
    std::string requirements;
    if (!requiresAtLeast.empty())
        requirements = "  <requires>\n    <firmware compare=\"ge\" version=\"" + requiresAtLeast +
                       "\"/>\n  </requires>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<component type=\"firmware\">\n"
           "  <id>com.mervix.board.firmware</id>\n"
           "  <name>MERVIX</name>\n"
           "  <summary>Firmware for the MERVIX board</summary>\n"
           "  <developer_name>MERVIX</developer_name>\n"
           "  <metadata_license>CC0-1.0</metadata_license>\n"
           "  <project_license>proprietary</project_license>\n"
           "  <provides>\n" +
           provides + "  </provides>\n" + requirements +
           "  <releases>\n"
           "    <release version=\"" +
           version +
           "\" date=\"2026-12-01\" urgency=\"high\">\n"
           "      <description>\n"
           "        <p>Fixes the radio after sleep.</p>\n"
           "        <ul><li>Faster start</li><li>Lower power use</li></ul>\n"
           "      </description>\n"
           "    </release>\n"
           "  </releases>\n"
           "  <custom><value key=\"LVFS::VersionFormat\">plain</value></custom>\n"
           "</component>\n";
}

namespace {

// The certificates, made once per test program (keys take a while) in a
// workshop of their own that lives until the program ends.
class CertificateWorkshop : public Workshop {
  public:
    // No test runner drives this object, so the constructor calls SetUp itself and the destructor
    // calls TearDown. Each authority is made before the signers that name it. The expired and
    // future signers come from the trusted authority, so that their dates are the only thing wrong
    // with them.
    CertificateWorkshop() {
        SetUp();
        MakeAuthority("trusted");
        MakeAuthority("other");
        MakeSigner("vendor", "trusted");
        MakeSigner("stranger", "other");
        MakeSigner("expired", "trusted", "2020-01-01 00:00:00", "2020-02-01 00:00:00");
        MakeSigner("future", "trusted", "2090-01-01 00:00:00", "2090-02-01 00:00:00");
    }
    ~CertificateWorkshop() override { TearDown(); }

  private:
    // GoogleTest declares TestBody pure virtual; the empty body lets the class be created as an
    // ordinary object.
    void TestBody() override {}
};

}  // namespace

void MakeCertificates(const Workshop& workshop) {
    // Built on the first call and reused by later ones. A test program that never asks for
    // certificates does not pay for making them.
    static const CertificateWorkshop made;
    // Copies a certificate and a key for each of the six names. Overwriting lets a second call for
    // the same workshop succeed where copy_file would otherwise throw.
    for (const char* name : {"trusted", "other", "vendor", "stranger", "expired", "future"})
        for (const char* kind : {".pem", ".key"})
            std::filesystem::copy_file(made.Path(std::string(name) + kind),
                                       workshop.Path(std::string(name) + kind),
                                       std::filesystem::copy_options::overwrite_existing);
}

// The order of the steps decides what a signature covers: whatever the recipe sets beforehand is
// signed, whatever afterSigning changes is not, and spoilCabinet touches only the finished
// cabinet. File names are put in single quotes for the shell, so they must not contain one.
std::vector<std::uint8_t> MakePackage(const Workshop& workshop, const Recipe& recipe,
                                      const std::string& name) {
    std::vector<std::uint8_t> payload = recipe.payload;
    // Version "3.34" has its dot at index 1, so the parts are "3" and "34" and the image is
    // Generate(3, 34, 8192). Without a payload of its own, a recipe therefore needs a version of
    // two numbers with a dot between them; std::stoi throws on a part that does not start with a
    // number.
    if (payload.empty()) {
        const std::size_t dot = recipe.version.find('.');
        payload = standin::Generate(std::stoi(recipe.version.substr(0, dot)),
                                    std::stoi(recipe.version.substr(dot + 1)), 8192);
    }
    workshop.Write(recipe.payloadName, payload);
    // A metainfo given in the recipe is used as it stands; guids and requiresAtLeast then have no
    // effect.
    workshop.WriteText(recipe.metainfoName,
                       recipe.metainfo.empty()
                           ? Metainfo(recipe.version, recipe.guids, recipe.requiresAtLeast)
                           : recipe.metainfo);
    // jcat-tool adds to a firmware.jcat that already exists, so one left by an earlier call would
    // bring its old blobs along. Removing a file that is not there is no error.
    std::filesystem::remove(workshop.Path("firmware.jcat"));
    // With checksums off and no signer neither command runs, and no firmware.jcat comes into
    // being.
    for (const std::string& file : {recipe.payloadName, recipe.metainfoName}) {
        if (recipe.checksums)
            workshop.Run("jcat-tool --kind sha256 self-sign firmware.jcat '" + file +
                         "' >/dev/null");
        if (!recipe.signer.empty())
            workshop.Run("jcat-tool sign firmware.jcat '" + file + "' " + recipe.signer + ".pem " +
                         recipe.signer + ".key >/dev/null");
    }
    // Runs before the list of files is put together, so the hook may also create the extra files
    // or replace firmware.jcat.
    if (recipe.afterSigning) recipe.afterSigning(workshop);
    std::string files = "'" + recipe.payloadName + "' '" + recipe.metainfoName + "'";
    if (std::filesystem::exists(workshop.Path("firmware.jcat"))) files += " firmware.jcat";
    for (const std::string& extra : recipe.extraFiles) files += " '" + extra + "'";
    // Removes an earlier cabinet of this name, so the bytes read below can only come from this run
    // of gcab.
    std::filesystem::remove(workshop.Path(name));
    workshop.Run(std::string("gcab ") + (recipe.compressed ? "-c -z " : "-c ") + name + " " +
                 files);
    std::vector<std::uint8_t> bytes = workshop.Read(name);
    // The spoiled bytes are written back so that the file, which a tool would open, and the
    // returned bytes stay the same.
    if (recipe.spoilCabinet) {
        recipe.spoilCabinet(bytes);
        workshop.Write(name, bytes);
    }
    return bytes;
}

// Opens 100000 elements in 400000 bytes and closes none of them. The row that uses it expects the
// depth fault, so the depth has to be noticed before the missing end tags.
std::string DeepNotes() {
    std::string notes;
    for (int i = 0; i < 50000; ++i) notes += "<ul><li>";
    return notes;
}

// Each change is meant for a fresh Recipe, whose defaults make a sound package. The last two rows
// expect PackageFault::None because their packages read without a fault and are turned down only
// once the device is known.
std::vector<WrongPackage> WrongPackages() {
    // Untrusted goes with missing, foreign, expired or mismatched signatures, Rejected with faults
    // in the cabinet, payload or metainfo, and DoesNotFit with sound packages meant for another
    // device or a newer running version.
    constexpr int Untrusted = 17, Rejected = 14, DoesNotFit = 18;
    return {
        {"Unsigned", [](Recipe& r) { r.signer = ""; }, PackageFault::Unsigned, Untrusted,
         "not signed: it carries no PKCS#7 signature over \"firmware.bin\""},
        {"UnsignedWithoutJcat",
         [](Recipe& r) {
             // Unlike the row above, which still packs a firmware.jcat holding checksums, this one
             // leaves the cabinet with none.
             r.signer = "";
             r.checksums = false;
         },
         PackageFault::Unsigned, Untrusted, "not signed"},
        {"OtherCa", [](Recipe& r) { r.signer = "stranger"; }, PackageFault::UntrustedSigner,
         Untrusted, "signed by \"stranger\", whose certificate chains to no trusted certificate"},
        {"Expired", [](Recipe& r) { r.signer = "expired"; }, PackageFault::SignerExpired, Untrusted,
         "certificate \"expired\" (or one above it) has expired"},
        {"NotYetValid", [](Recipe& r) { r.signer = "future"; }, PackageFault::SignerNotYetValid,
         Untrusted, "is not valid yet"},
        {"PayloadAlteredAfterSigning",
         [](Recipe& r) {
             // Without checksums, the signature alone must reveal the change.
             r.checksums = false;
             r.afterSigning = [](const Workshop& w) {
                 auto bytes = w.Read("firmware.bin");
                 // Flips one bit at offset 1024, so the payload's length stays the same.
                 bytes[0x400] ^= 1;
                 w.Write("firmware.bin", bytes);
             };
         },
         PackageFault::PayloadAltered, Untrusted, "\"firmware.bin\" differs from what was signed"},
        {"PayloadAlteredWithChecksum",
         [](Recipe& r) {
             // The same flipped bit, but now the checksum no longer matches either; the fault must
             // still be PayloadAltered.
             r.afterSigning = [](const Workshop& w) {
                 auto bytes = w.Read("firmware.bin");
                 bytes[0x400] ^= 1;
                 w.Write("firmware.bin", bytes);
             };
         },
         PackageFault::PayloadAltered, Untrusted, "altered after signing"},
        {"MetainfoAlteredAfterSigning",
         [](Recipe& r) {
             // The new metainfo is valid and differs from the signed one by a second GUID, as if
             // the package were to be offered to more devices than the signer approved.
             r.afterSigning = [](const Workshop& w) {
                 w.WriteText(
                     "mervix.metainfo.xml",
                     packages::Metainfo(
                         "3.34", {packages::AnyMervixGuid, "0e2b0bc6-6b2d-5a8b-9f1e-8d6c7b5a4e33"},
                         ""));
             };
         },
         PackageFault::MetainfoAltered, Untrusted,
         "\"mervix.metainfo.xml\" differs from what was signed"},
        {"MetainfoAlteredBySignerOfOtherCa",
         [](Recipe& r) {
             // Starts firmware.jcat afresh: the trusted vendor signs the payload, the stranger
             // signs the metainfo. A good signature on the payload must not vouch for the other
             // file.
             r.afterSigning = [](const Workshop& w) {
                 w.Run(
                     "rm firmware.jcat && jcat-tool sign firmware.jcat firmware.bin vendor.pem "
                     "vendor.key >/dev/null && "
                     "jcat-tool sign firmware.jcat mervix.metainfo.xml stranger.pem stranger.key "
                     ">/dev/null");
             };
         },
         PackageFault::UntrustedSigner, Untrusted, "signed by \"stranger\""},
        {"SecondPayload",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) {
                 w.Write("second.bin", standin::Generate(3, 35, 8192));
             };
             r.extraFiles = {"second.bin"};
         },
         PackageFault::Contents, Rejected, "two payloads, \"firmware.bin\" and \"second.bin\""},
        {"OtherFile",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) { w.WriteText("README.txt", "read me"); };
             r.extraFiles = {"README.txt"};
         },
         PackageFault::Contents, Rejected, "\"README.txt\", which is neither"},
        {"ParentFolderName",
         [](Recipe& r) {
             // The file is written, signed and packed under a harmless name, which is then patched
             // inside the cabinet. "xxx" and "../" are both three characters long, as Replace
             // requires. Names in a cabinet are not compressed, so the search finds them there.
             r.payloadName = "xxxfirmware.bin";
             r.spoilCabinet = [](auto& bytes) {
                 Replace(bytes, "xxxfirmware.bin", "../firmware.bin");
             };
         },
         PackageFault::UnsafeName, Rejected, "\"../firmware.bin\""},
        {"AbsoluteName",
         [](Recipe& r) {
             // Here a single "x" makes room for the slash.
             r.payloadName = "xfirmware.bin";
             r.spoilCabinet = [](auto& bytes) { Replace(bytes, "xfirmware.bin", "/firmware.bin"); };
         },
         PackageFault::UnsafeName, Rejected, "\"/firmware.bin\""},
        {"CutShort",
         [](Recipe& r) { r.spoilCabinet = [](auto& bytes) { bytes.resize(bytes.size() - 100); }; },
         PackageFault::OutsideFile, Rejected, "cut short"},
        {"FileEntriesPastTheEnd",
         [](Recipe& r) {
             // In a cabinet header, offset 8 holds the total size and offset 16 the position of
             // the first file entry. An entry has 16 fixed bytes before its name, so one that
             // starts 10 bytes before the end cannot fit: in a cabinet of 5000 bytes it would
             // start at 4990 and need to reach 5006.
             r.spoilCabinet = [](auto& bytes) { PutWord(bytes, 16, Word(bytes, 8) - 10); };
         },
         PackageFault::OutsideFile, Rejected, "past the end of the file"},
        {"DataPastTheEnd",
         [](Recipe& r) {
             r.spoilCabinet = [](auto& bytes) {
                 // The first folder entry follows the 36-byte fixed header and begins with the
                 // offset of its first data block.
                 const std::uint32_t firstBlock = Word(bytes, 36);
                 // A data block holds a 4-byte checksum and then its 16-bit compressed size.
                 // Setting both size bytes claims 65535 bytes, more than this cabinet has left.
                 bytes[firstBlock + 4] = 0xFF;
                 bytes[firstBlock + 5] = 0xFF;
             };
         },
         PackageFault::OutsideFile, Rejected, "reaches past the end of the file"},
        {"FolderClaims4GB",
         [](Recipe& r) {
             // Follows offset 16 to the first file entry, whose first word is the file's
             // uncompressed size.
             r.spoilCabinet = [](auto& bytes) { PutWord(bytes, Word(bytes, 16), 0xFFFFFFFF); };
         },
         PackageFault::TooLarge, Rejected, "claims 4294967295 bytes"},
        {"PayloadExpandingPastFlash",
         [](Recipe& r) {
             // A proper image padded with 0xFF to 1 MiB. The padding compresses to very little, so
             // the cabinet itself is small and only the expanded size gives it away.
             r.payload = standin::Generate(3, 34, 8192);
             r.payload.resize(1024 * 1024, 0xFF);
         },
         PackageFault::PayloadTooLarge, Rejected,
         "would expand to 1048576 bytes, more than the 253952 bytes"},
        {"PayloadNotAnImage", [](Recipe& r) { r.payload = std::vector<std::uint8_t>(4096, 0x00); },
         PackageFault::PayloadImage, Rejected, "not an image the device can start"},
        {"XmlEntityExpansion",
         [](Recipe& r) {
             // The text is changed before signing, so its signature is good and the refusal is due
             // to the XML. The entity b would expand to just 6 x 8 = 48 characters, so it is the
             // declaration that counts and not the size.
             std::string text = packages::Metainfo("3.34", r.guids, "");
             text.insert(text.find("<component"),
                         "<!DOCTYPE component [<!ENTITY a \"aaaaaaaa\"><!ENTITY b "
                         "\"&a;&a;&a;&a;&a;&a;\">]>\n");
             text.replace(text.find("Fixes"), 5, "&b;");
             r.metainfo = text;
         },
         PackageFault::MetainfoEntity, Rejected, "declares a document type or entities"},
        {"XmlDeepNesting",
         [](Recipe& r) {
             std::string text = packages::Metainfo("3.34", r.guids, "");
             // Replaces the opening tag of the first paragraph, so the nesting begins inside the
             // description.
             text.replace(text.find("<p>"), 3, DeepNotes());
             r.metainfo = text;
         },
         PackageFault::MetainfoDepth, Rejected, "deeper than any metainfo needs"},
        {"MissingRelease",
         [](Recipe& r) {
             std::string text = packages::Metainfo("3.34", r.guids, "");
             // The 11 is the length of "</releases>". Erasing the closing tag as well keeps the
             // XML well-formed, so the missing release is the only fault.
             text.erase(text.find("<releases>"),
                        text.find("</releases>") + 11 - text.find("<releases>"));
             r.metainfo = text;
         },
         PackageFault::MetainfoIncomplete, Rejected, "lacks a release with a version"},
        {"AnotherModel", [](Recipe& r) { r.guids = {"7378fe06-939a-50fe-b671-3033ec033e5e"}; },
         PackageFault::None, DoesNotFit,
         "is for the MERVIX-4G, but this MERVIX-3G (hardware 1) runs v3.30, so nothing was sent "
         "to it"},
        {"RequiresNewerRunningFirmware", [](Recipe& r) { r.requiresAtLeast = "3.31"; },
         PackageFault::None, DoesNotFit,
         "needs the device to run v3.31 or newer first, but this MERVIX-3G (hardware 1) runs "
         "v3.30, so nothing was sent to it"},
    };
}

}  // namespace packages
