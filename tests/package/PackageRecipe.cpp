#include "PackageRecipe.h"

#include "StandInImage.h"

namespace packages {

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
    void TestBody() override {}
};

}  // namespace

void MakeCertificates(const Workshop& workshop) {
    static const CertificateWorkshop made;
    for (const char* name : {"trusted", "other", "vendor", "stranger", "expired", "future"})
        for (const char* kind : {".pem", ".key"})
            std::filesystem::copy_file(made.Path(std::string(name) + kind),
                                       workshop.Path(std::string(name) + kind),
                                       std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::uint8_t> MakePackage(const Workshop& workshop, const Recipe& recipe,
                                      const std::string& name) {
    std::vector<std::uint8_t> payload = recipe.payload;
    if (payload.empty()) {
        const std::size_t dot = recipe.version.find('.');
        payload = standin::Generate(std::stoi(recipe.version.substr(0, dot)),
                                    std::stoi(recipe.version.substr(dot + 1)), 8192);
    }
    workshop.Write(recipe.payloadName, payload);
    workshop.WriteText(recipe.metainfoName,
                       recipe.metainfo.empty()
                           ? Metainfo(recipe.version, recipe.guids, recipe.requiresAtLeast)
                           : recipe.metainfo);
    std::filesystem::remove(workshop.Path("firmware.jcat"));
    for (const std::string& file : {recipe.payloadName, recipe.metainfoName}) {
        if (recipe.checksums)
            workshop.Run("jcat-tool --kind sha256 self-sign firmware.jcat '" + file +
                         "' >/dev/null");
        if (!recipe.signer.empty())
            workshop.Run("jcat-tool sign firmware.jcat '" + file + "' " + recipe.signer + ".pem " +
                         recipe.signer + ".key >/dev/null");
    }
    if (recipe.afterSigning) recipe.afterSigning(workshop);
    std::string files = "'" + recipe.payloadName + "' '" + recipe.metainfoName + "'";
    if (std::filesystem::exists(workshop.Path("firmware.jcat"))) files += " firmware.jcat";
    for (const std::string& extra : recipe.extraFiles) files += " '" + extra + "'";
    std::filesystem::remove(workshop.Path(name));
    workshop.Run(std::string("gcab ") + (recipe.compressed ? "-c -z " : "-c ") + name + " " +
                 files);
    std::vector<std::uint8_t> bytes = workshop.Read(name);
    if (recipe.spoilCabinet) {
        recipe.spoilCabinet(bytes);
        workshop.Write(name, bytes);
    }
    return bytes;
}

}  // namespace packages
