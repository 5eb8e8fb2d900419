/*
 * Reads what a simulated sysfs tree shows about one tty, as plain text and link targets. ViewTty
 * follows the class link to the tty's directory and climbs from there to the USB device. Missing
 * files and links read as empty strings; only a missing or broken class link leaves present false.
 */
#include "SimTreeView.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LinkTarget(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

TtyView ViewTty(const std::string& root, const std::string& tty) {
    TtyView view;
    const fs::path classLink = fs::path(root) / "sys/class/tty" / tty;
    if (!fs::is_symlink(classLink)) return view;
    std::error_code error;
    const fs::path ttyDir = fs::canonical(classLink, error);
    if (error) return view;
    // For a ttyACM port the directory ends in 1-1.1/1-1.1:1.0/tty/ttyACM0, so three steps up pass
    // tty and the interface and reach 1-1.1.
    const fs::path usbDevice = ttyDir.parent_path().parent_path().parent_path();
    view.present = true;
    view.usbPath = usbDevice.filename().string();
    view.vendorId = ReadText(usbDevice / "idVendor");
    view.productId = ReadText(usbDevice / "idProduct");
    view.product = ReadText(usbDevice / "product");
    view.devnum = ReadText(usbDevice / "devnum");
    view.devpath = ReadText(usbDevice / "devpath");
    view.dev = ReadText(ttyDir / "dev");
    view.deviceLink = LinkTarget(ttyDir / "device");
    view.devLink = LinkTarget(fs::path(root) / "dev" / tty);
    return view;
}
