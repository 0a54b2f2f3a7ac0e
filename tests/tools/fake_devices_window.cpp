// The real window on the scripted HID library with a few typical devices, on its "Devices"
// page: what docs/screenshots.sh shows of that page on a machine without boards.
#include "DeviceAccess.h"
#include "FakeHidLibrary.h"
#include "TForm1.h"

#include <QApplication>
#include <QTabWidget>
#include <QTreeView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FakeHidLibrary library;

    // Added in path order, the order in which the real library lists nodes.
    NodeFacts rootOnly;
    rootOnly.ownerName = rootOnly.groupName = "root";
    rootOnly.mode = 0600;
    for (int n = 0; n < 2; ++n) {
        FakeHidLibrary::Device &keyboard = library.addDevice(0x046D, 0xC31C, n ? 3 : 9, n ? 0 : 2);
        keyboard.path = "/dev/hidraw" + std::to_string(n);
        keyboard.manufacturer = "Logitech";
        keyboard.product = "USB Keyboard";
        keyboard.interfaceNumber = n;
        keyboard.usagePage = n ? 0x000C : 0x0001;
        keyboard.usage = n ? 0x0001 : 0x0006;
        keyboard.access = explainNoAccess(rootOnly, keyboard.vid, keyboard.pid);
    }
    FakeHidLibrary::Device &probe = library.addDevice(0x1209, 0x0001, 33, 33, 9);
    probe.path = "/dev/hidraw2";
    probe.manufacturer = "pid.codes";
    probe.product = "Test PID";
    probe.serial = "0001";
    probe.interfaceNumber = 1;

    FakeHidLibrary::Device &board = library.addDevice(0x0483, 0xAB12, 65, 65);
    board.path = "/dev/hidraw3";
    board.manufacturer = "STMicroelectronics";
    board.product = "STM32 Custom HID";
    board.serial = "3276355A3331";
    board.interfaceNumber = 0;
    // Vendor page, one collection, 64-byte input and output reports.
    board.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                              0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                              0x81, 0x02, 0x95, 0x40, 0x09, 0x02, 0x91, 0x02, 0xC0};

    TForm1 form(library);
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(2);
    auto *list = form.findChild<QTreeView *>(QStringLiteral("DeviceList"));
    list->setCurrentIndex(list->model()->index(3, 0));
    form.show();
    return app.exec();
}
