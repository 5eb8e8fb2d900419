#!/usr/bin/env python3
"""The Windows installer from scripts/package-windows.sh, built and used under
Wine as an administrator would: built unsigned, and signed with a throwaway
certificate at a higher version from the same executables; installed
silently, the installed tool run against the simulated device, upgraded, a
downgrade refused, and removed without a trace.

Usage: msi_package.py --script package-windows.sh --build WINDOWS_BUILD_DIR
                      --simulator SIM --agent AGENT.exe --carried X.Y
WINEPREFIX names the prefix.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge

# The product's identity across all its versions: it never changes.
UPGRADE_CODE = "{82A1A226-4D74-408E-899B-350F51BEE87B}"
PRODUCT_NAME = "MERVIX Updater"
MANUFACTURER = "MERVIX Updater developers"
HELP_LINK = "https://mervix.org/updater"
DOWNGRADE_MESSAGE = "A newer version of MERVIX Updater is already installed"
INSTALL_DIR = "C:\\Program Files\\MERVIX Updater"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
SIGNING_VARIABLES = ("MERVIX_SIGN_PKCS12", "MERVIX_SIGN_PASSWORD_FILE", "MERVIX_SIGN_TIMESTAMP_URL",
                     "MERVIX_MSI_REVISION")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, env=None, timeout=120):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          env=env, timeout=timeout)


def wine_environment():
    """The environment for the installer under Wine: the Start-menu shortcut
    it makes gets no menu entry on the Linux desktop."""
    overrides = os.environ.get("WINEDLLOVERRIDES", "")
    return dict(os.environ, WINEDLLOVERRIDES=";".join(filter(None, [overrides, "winemenubuilder.exe=d"])))


def unix_path(windows_path):
    relative = windows_path[3:].replace("\\", "/")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", relative)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---- building ---------------------------------------------------------------

def package(args, output, extra_env):
    env = {k: v for k, v in os.environ.items() if k not in SIGNING_VARIABLES}
    env.update(extra_env)
    result = run(["sh", args.script, "--build", args.build, "--output", output], env=env, timeout=600)
    print(result.stdout, end="")
    return result


def make_certificate(work):
    """A self-signed code-signing certificate with its key in a PKCS#12 file,
    and the file holding its password."""
    password = os.path.join(work, "password.txt")
    with open(password, "w") as password_file:
        password_file.write("throwaway password\n")
    key, cert, pkcs12 = (os.path.join(work, name) for name in ("key.pem", "cert.pem", "signing.p12"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=MERVIX Updater throwaway test signer",
                    "-addext", "extendedKeyUsage=codeSigning", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pkcs12,
                    "-passout", "file:" + password], check=True)
    return cert, pkcs12, password


def signature_verifies(path, cert):
    return run(["osslsigncode", "verify", "-CAfile", cert, "-in", path]).returncode == 0


def msi_properties(msi):
    result = run(["msiinfo", "export", msi, "Property"])
    check(result.returncode == 0, "msiinfo cannot read %s: %s" % (msi, result.stdout))
    rows = (line.split("\t", 1) for line in result.stdout.splitlines()[3:])
    return {row[0]: row[1] for row in rows if len(row) == 2}


def check_msi_facts(msi, version):
    properties = msi_properties(msi)
    expected = {"ProductName": PRODUCT_NAME, "ProductVersion": version, "Manufacturer": MANUFACTURER,
                "UpgradeCode": UPGRADE_CODE, "ARPHELPLINK": HELP_LINK, "ALLUSERS": "1"}
    for name, value in expected.items():
        check(properties.get(name) == value,
              "%s: %s is %r, not %r" % (os.path.basename(msi), name, properties.get(name), value))
    icons = run(["msiinfo", "export", msi, "Icon"]).stdout
    check(properties.get("ARPPRODUCTICON") and properties["ARPPRODUCTICON"] in icons,
          "the entry's icon is not in the package")
    conditions = run(["msiinfo", "export", msi, "LaunchCondition"]).stdout
    check(re.search(r"^NOT WIX_DOWNGRADE_DETECTED\t%s" % re.escape(DOWNGRADE_MESSAGE), conditions, re.M),
          "no refusal of a downgrade with its message:\n" + conditions)
    summary = run(["msiinfo", "suminfo", msi]).stdout
    check(re.search(r"^Template: x64;1033$", summary, re.M), "not a 64-bit package:\n" + summary)
    print("%s: %s %s by %s, UpgradeCode %s" % (os.path.basename(msi), PRODUCT_NAME, version,
                                               MANUFACTURER, UPGRADE_CODE))
    return properties["ProductCode"]


def build_packages(args, work):
    cert, pkcs12, password = make_certificate(work)
    base = args.carried

    print("-- half a key is refused")
    half = package(args, os.path.join(work, "half"), {"MERVIX_SIGN_PKCS12": pkcs12})
    check(half.returncode != 0, "a build with a key but no password file did not fail")
    check("only one is set" in half.stdout, "the refusal does not say why")
    check(not os.path.exists(os.path.join(work, "half")) or not os.listdir(os.path.join(work, "half")),
          "the refused build left an installer")

    print("-- unsigned")
    unsigned = package(args, os.path.join(work, "unsigned"), {})
    check(unsigned.returncode == 0, "the unsigned build failed")
    lines = unsigned.stdout.splitlines()
    check(sum(line.startswith("Unsigned:") for line in lines) == 1, "the unsigned build does not say so in one line")
    old = lines[-1]
    check(os.path.basename(old) == "mervix-updater-%s.0-x64.msi" % base, "unexpected name %s" % old)
    check(not signature_verifies(old, cert), "the unsigned installer has a signature")

    print("-- signed, one version higher, from the same executables")
    new_version = base + ".1"
    signed = package(args, os.path.join(work, "signed"), {
        "MERVIX_SIGN_PKCS12": pkcs12, "MERVIX_SIGN_PASSWORD_FILE": password, "MERVIX_MSI_REVISION": "1"})
    check(signed.returncode == 0, "the signed build failed")
    check("Unsigned:" not in signed.stdout, "the signed build says it is unsigned")
    new = signed.stdout.splitlines()[-1]
    check(os.path.basename(new) == "mervix-updater-%s-x64.msi" % new_version, "unexpected name %s" % new)
    check(signature_verifies(new, cert), "the signed installer's signature does not verify")
    extracted = os.path.join(work, "extracted")
    check(run(["msiextract", "-C", extracted, new]).returncode == 0, "msiextract failed")
    signed_files = {}
    for name in ("mervix-updater.exe", "mervix-update.exe"):
        path = os.path.join(extracted, PRODUCT_NAME, name)
        check(signature_verifies(path, cert), "%s in the signed installer does not verify" % name)
        with open(path, "rb") as exe:
            signed_files[name] = exe.read()
    print("every signature verifies against the throwaway certificate")

    old_code = check_msi_facts(old, base + ".0")
    new_code = check_msi_facts(new, new_version)
    check(old_code != new_code, "both versions have the product code %s" % old_code)
    return {"old": old, "new": new, "old_code": old_code, "new_code": new_code,
            "new_version": new_version, "signed_files": signed_files, "cert": cert}


# ---- installing -------------------------------------------------------------

def msiexec(wine, action, msi, work, name):
    log = os.path.join(work, name + ".log")
    result = run([wine, "msiexec", action, wine_path(msi), "/qn", "/l*v", wine_path(log)], env=wine_environment())
    text = ""
    if os.path.exists(log):
        with open(log, "rb") as log_file:
            raw = log_file.read()
        text = raw.decode("utf-16" if raw[:2] == b"\xff\xfe" else "latin-1", "replace")
    return result.returncode, text


def registry_export(wine, key, work):
    path = os.path.join(work, "export.reg")
    if os.path.exists(path):
        os.remove(path)
    result = run([wine, "reg", "export", key, wine_path(path), "/y"])
    if result.returncode != 0:
        return ""
    with open(path, "rb") as export:
        return export.read().decode("utf-16", "replace")


def installed_products(wine, work):
    """{product code: {value name: text}} of the installed programs named MERVIX Updater."""
    products = {}
    current = None
    for line in registry_export(wine, UNINSTALL_KEY, work).splitlines():
        match = re.match(r"^\[.*\\Uninstall\\(\{[0-9A-F-]+\})\]$", line.strip(), re.I)
        if match:
            current = products.setdefault(match.group(1).upper(), {})
            continue
        match = re.match(r'^"([^"]+)"="(.*)"$', line.strip())
        if match and current is not None:
            current[match.group(1)] = match.group(2).replace("\\\\", "\\")
    return {code: values for code, values in products.items() if values.get("DisplayName") == PRODUCT_NAME}


def shortcut_paths():
    # Where the machine's Start menu is; Wine puts a per-machine package's
    # shortcut into the user's Start menu.
    folders = ["C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"]
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
        folders.append("C:\\users\\%s\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs" % user)
    return [unix_path(folder + "\\" + PRODUCT_NAME + ".lnk") for folder in folders]


def check_installed(wine, work, version, product_code):
    for name in ("mervix-updater.exe", "mervix-update.exe"):
        check(os.path.isfile(unix_path(INSTALL_DIR + "\\" + name)), "%s is not installed" % name)
    shortcuts = [path for path in shortcut_paths() if os.path.isfile(path)]
    check(len(shortcuts) == 1, "Start-menu shortcuts: %s" % shortcuts)
    with open(shortcuts[0], "rb") as link:
        check((INSTALL_DIR + "\\mervix-updater.exe").encode() in link.read(),
              "the shortcut does not start the installed window")
    products = installed_products(wine, work)
    check(list(products) == [product_code], "installed products: %s" % sorted(products))
    entry = products[product_code]
    for name, value in (("DisplayVersion", version), ("Publisher", MANUFACTURER), ("HelpLink", HELP_LINK)):
        check(entry.get(name) == value, "the installed programs' entry has %s %r" % (name, entry.get(name)))
    print("installed %s: both programs, the shortcut, one entry %s" % (version, product_code))


def check_installed_tool(args, wine):
    tool = INSTALL_DIR + "\\mervix-update.exe"
    version = run([wine, tool, "--version"])
    print(version.stdout, end="")
    carried = r"carried firmware v?%s\b" % re.escape(args.carried)
    check(version.returncode == 0 and re.search(carried, version.stdout),
          "the installed mervix-update.exe --version does not answer with %s" % args.carried)
    with tempfile.TemporaryDirectory() as root:
        with Simulator(args.simulator, root, "3.30"):
            with WineBridge(root, args.agent) as bridge:
                check(bridge.wait_port("1-1.1", "app", timeout=30), "the device was not mapped into Wine")
                status = run([wine, tool, "status"], timeout=60)
    print(status.stdout, end="")
    check(status.returncode == 0 and re.search(r"MERVIX-3G v3\.30 on COM\d+ - connected", status.stdout),
          "the installed mervix-update.exe status does not see the simulated device")


def packed(guid):
    """A GUID as the installer's registry keys spell it."""
    digits = guid.strip("{}").replace("-", "")
    parts = [digits[0:8], digits[8:12], digits[12:16]] + [digits[i:i + 2] for i in range(16, 32, 2)]
    return "".join(part[::-1] for part in parts)


def check_nothing_left(wine, work, codes, files_before):
    files_after = set(drive_c_files())
    left = sorted(path for path in files_after - files_before
                  if "mervix" in path.lower() or any(code.lower() in path.lower() for code in codes))
    check(not left, "files left behind: %s" % left)
    check(not os.path.exists(unix_path(INSTALL_DIR)), "the program folder is left behind")
    check(not any(os.path.exists(path) for path in shortcut_paths()), "the shortcut is left behind")
    marks = ["mervix"] + [code.strip("{}").lower() for code in codes] + [packed(code).lower() for code in codes]
    marks.append(packed(UPGRADE_CODE).lower())
    for key in ("HKLM\\Software", "HKCU\\Software"):
        text = registry_export(wine, key, work).lower()
        check(text, "cannot read %s" % key)
        found = [mark for mark in marks if mark in text]
        check(not found, "%s still holds %s" % (key, found))
    print("removed: no file, shortcut or registry value of ours is left")


def drive_c_files():
    top = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    for folder, _, files in os.walk(top):
        yield os.path.relpath(folder, top)
        for name in files:
            yield os.path.relpath(os.path.join(folder, name), top)


def lifecycle(args, built, work):
    wine = "wine"
    check(not installed_products(wine, work), "a MERVIX Updater is installed before the test")
    files_before = set(drive_c_files())
    old_version = args.carried + ".0"

    print("-- silent install of %s" % old_version)
    code, log = msiexec(wine, "/i", built["old"], work, "install")
    check(code == 0, "msiexec /i /qn ended with %d:\n%s" % (code, log[-2000:]))
    check_installed(wine, work, old_version, built["old_code"])
    check_installed_tool(args, wine)

    print("-- upgrade to %s" % built["new_version"])
    code, log = msiexec(wine, "/i", built["new"], work, "upgrade")
    check(code == 0, "the upgrade ended with %d:\n%s" % (code, log[-2000:]))
    check_installed(wine, work, built["new_version"], built["new_code"])
    for name, content in built["signed_files"].items():
        path = unix_path(INSTALL_DIR + "\\" + name)
        with open(path, "rb") as installed:
            check(installed.read() == content, "%s is not the new version's file" % name)
        check(signature_verifies(path, built["cert"]), "the installed %s is not the signed one" % name)
    print("the new version's (signed) files are installed")

    print("-- downgrade refused")
    # Wine's installer does not log the message of a launch condition that
    # fails: the package is checked for it (check_msi_facts).
    code, _ = msiexec(wine, "/i", built["old"], work, "downgrade")
    check(code != 0, "installing the older version over the newer one succeeded")
    check_installed(wine, work, built["new_version"], built["new_code"])

    print("-- removal")
    code, log = msiexec(wine, "/x", built["new"], work, "uninstall")
    check(code == 0, "msiexec /x /qn ended with %d:\n%s" % (code, log[-2000:]))
    check_nothing_left(wine, work, [built["old_code"], built["new_code"]], files_before)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--carried", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        try:
            built = build_packages(args, work)
            lifecycle(args, built, work)
        except (Failure, SimulatorDidNotStart) as failure:
            print("FAILED: %s" % failure)
            # The prefix is shared with the next run: what a failure left
            # installed goes.
            for code in installed_products("wine", work):
                run(["wine", "msiexec", "/x", code, "/qn"], env=wine_environment())
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
