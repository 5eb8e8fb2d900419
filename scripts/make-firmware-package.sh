#!/bin/sh
# Makes a signed firmware package (.cab) from an application image: the
# image, a metainfo describing the release and firmware.jcat with SHA-256
# checksums and PKCS#7 signatures of both, made with gcab and jcat-tool.
#
# Usage: make-firmware-package.sh --image FILE --version X.Y --notes FILE
#            --certificate CERT.pem --key KEY.pem --output PACKAGE.cab
#            [--model MODEL] [--hardware N] [--requires X.Y]
#            [--urgency low|medium|high|critical] [--date YYYY-MM-DD]
#
# --image      the application image (.bin, .hex or .elf) as update --image takes it
# --notes      release notes as text: paragraphs separated by blank lines, list
#              items on lines of their own beginning with "- "
# --model      only for this model ("MERVIX-3G"); --hardware: only for this
#              hardware number; without either, for every device of the family
# --requires   the version the device must run before this one may be written
# The key stays where it is; only the signatures go into the package.
set -eu

usage() {
    sed -n '5,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 64
}

image="" version="" notes="" certificate="" key="" output="" model="" hardware=""
requires="" urgency="medium" date=$(date -u +%Y-%m-%d)
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
    --image) image=$2 ;;
    --version) version=$2 ;;
    --notes) notes=$2 ;;
    --certificate) certificate=$2 ;;
    --key) key=$2 ;;
    --output) output=$2 ;;
    --model) model=$2 ;;
    --hardware) hardware=$2 ;;
    --requires) requires=$2 ;;
    --urgency) urgency=$2 ;;
    --date) date=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ -n "$image" ] && [ -n "$version" ] && [ -n "$notes" ] && [ -n "$certificate" ] &&
    [ -n "$key" ] && [ -n "$output" ] || usage
echo "$version" | grep -Eq '^[0-9]{1,5}\.[0-9]{1,5}$' ||
    { echo "The version must be <major>.<minor>, not '$version'." >&2; exit 64; }
[ -z "$requires" ] || echo "$requires" | grep -Eq '^[0-9]{1,5}\.[0-9]{1,5}$' ||
    { echo "--requires must be <major>.<minor>, not '$requires'." >&2; exit 64; }
case $urgency in low | medium | high | critical) ;; *) usage ;; esac

case $image in
*.bin | *.BIN) payload=firmware.bin ;;
*.hex | *.HEX) payload=firmware.hex ;;
*.elf | *.ELF) payload=firmware.elf ;;
*) echo "The image must be named .bin, .hex or .elf." >&2; exit 64 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$image" "$work/$payload"

# The metainfo: the device's GUIDs are version-5 UUIDs in the DNS namespace
# over its instance ids, as the updater makes them.
python3 - "$work/mervix.metainfo.xml" "$version" "$notes" "$model" "$hardware" "$requires" \
    "$urgency" "$date" "$payload" <<'PYTHON'
import sys, uuid
from xml.sax.saxutils import escape, quoteattr

path, version, notes_file, model, hardware, requires, urgency, date, payload = sys.argv[1:]
family = "USB\\VID_2341&PID_804D"
instance = family
if model:
    instance = family + "&MODEL_" + model
elif hardware:
    instance = family + "&HW_" + str(int(hardware))
guid = uuid.uuid5(uuid.NAMESPACE_DNS, instance)

with open(notes_file, encoding="utf-8") as f:
    paragraphs = [p.strip() for p in f.read().split("\n\n") if p.strip()]
description = []
for paragraph in paragraphs:
    lines = paragraph.splitlines()
    if all(line.startswith("- ") for line in lines):
        items = "".join("<li>%s</li>" % escape(line[2:].strip()) for line in lines)
        description.append("        <ul>%s</ul>" % items)
    else:
        description.append("        <p>%s</p>" % escape(" ".join(l.strip() for l in lines)))

requirement = ""
if requires:
    requirement = ('  <requires>\n    <firmware compare="ge" version=%s/>\n  </requires>\n'
                   % quoteattr(requires))
with open(path, "w", encoding="utf-8") as out:
    out.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- {escape(instance)} -->
<component type="firmware">
  <id>com.mervix.board.firmware</id>
  <name>MERVIX</name>
  <summary>Firmware for the MERVIX board</summary>
  <developer_name>MERVIX</developer_name>
  <metadata_license>CC0-1.0</metadata_license>
  <project_license>LicenseRef-proprietary</project_license>
  <provides>
    <firmware type="flashed">{guid}</firmware>
  </provides>
{requirement}  <releases>
    <release version={quoteattr(version)} date={quoteattr(date)} urgency={quoteattr(urgency)}>
      <checksum filename={quoteattr(payload)} target="content"/>
      <description>
{chr(10).join(description)}
      </description>
    </release>
  </releases>
  <custom>
    <value key="LVFS::VersionFormat">plain</value>
  </custom>
</component>
""")
PYTHON

certificate=$(cd "$(dirname "$certificate")" && pwd)/$(basename "$certificate")
key=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")
(
    cd "$work"
    for file in "$payload" mervix.metainfo.xml; do
        jcat-tool --kind sha256 self-sign firmware.jcat "$file" >/dev/null
        jcat-tool sign firmware.jcat "$file" "$certificate" "$key" >/dev/null
    done
    gcab -c -z package.cab "$payload" mervix.metainfo.xml firmware.jcat
)
cp "$work/package.cab" "$output"
echo "$output: $payload $version, signed by $(basename "$certificate")"
