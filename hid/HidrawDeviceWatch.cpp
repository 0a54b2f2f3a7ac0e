#include "HidrawDeviceWatch.h"

#include "HidrawSysfs.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <libudev.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The IDs of the HID device a hidraw node belongs to, from its sysfs directory; nothing when
// it is going or gone (its files then answer ENODEV or are missing).
std::optional<NodeIds> idsOfNode(const std::string &sysPath)
{
    const std::optional<std::string> uevent = readSysfsFile(sysPath + "/device/uevent");
    if (!uevent)
        return std::nullopt;
    std::optional<NodeIds> ids = parseHidId(*uevent);
    if (ids) {
        char *resolved = ::realpath((sysPath + "/device").c_str(), nullptr);
        if (resolved) {
            ids->identity = resolved;
            std::free(resolved);
        }
    }
    return ids;
}

std::string nodeOfName(std::string_view name)
{
    return "/dev/" + std::string(name);
}

// Follows the changes one by one, keeping the IDs of every node present: a node that left
// can no longer be asked for them.
class NodeBook
{
public:
    NodeBook() : m_known(scanHidrawNodes()) {}

    void arrived(const std::string &node, const std::string &sysPath,
                 std::vector<DeviceChange> &changes)
    {
        const NodeIds ids = idsOfNode(sysPath).value_or(NodeIds{});
        m_known[node] = ids;
        changes.push_back({DeviceChange::Kind::Arrived, node, ids.vid, ids.pid});
    }
    void left(const std::string &node, std::vector<DeviceChange> &changes)
    {
        NodeIds ids;
        if (const auto it = m_known.find(node); it != m_known.end()) {
            ids = it->second;
            m_known.erase(it);
        }
        changes.push_back({DeviceChange::Kind::Left, node, ids.vid, ids.pid});
    }
    // After events were lost: whatever a fresh scan shows that we did not know.
    void resync(std::vector<DeviceChange> &changes)
    {
        HidrawNodes now = scanHidrawNodes();
        for (DeviceChange &change : compareNodes(m_known, now))
            changes.push_back(std::move(change));
        m_known = std::move(now);
    }

private:
    HidrawNodes m_known;
};

// The kernel's uevents, straight from its netlink group: no udevd needed. They come before
// udev (if any) has set the node's permissions, which the connection's retries allow for.
class KernelUeventWatch final : public DeviceWatch
{
public:
    explicit KernelUeventWatch(int fd) : m_fd(fd) {}
    ~KernelUeventWatch() override { ::close(m_fd); }
    KernelUeventWatch(const KernelUeventWatch &) = delete;
    KernelUeventWatch &operator=(const KernelUeventWatch &) = delete;

    static std::unique_ptr<DeviceWatch> create()
    {
        const int fd =
            ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        if (fd < 0)
            return nullptr;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = 1; // the kernel's own broadcasts
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<KernelUeventWatch>(fd);
    }

    int fileDescriptor() const override { return m_fd; }

    std::vector<DeviceChange> takeChanges() override
    {
        std::vector<DeviceChange> changes;
        char message[8192];
        for (;;) {
            sockaddr_nl sender{};
            iovec part{message, sizeof message};
            msghdr header{};
            header.msg_name = &sender;
            header.msg_namelen = sizeof sender;
            header.msg_iov = &part;
            header.msg_iovlen = 1;
            const ssize_t got = ::recvmsg(m_fd, &header, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == ENOBUFS) // the socket overflowed: events were lost
                    m_book.resync(changes);
                break;
            }
            if (sender.nl_pid != 0) // only the kernel speaks on this group
                continue;
            const auto event =
                parseKernelUevent(std::string_view(message, static_cast<std::size_t>(got)));
            if (!event)
                continue;
            if (event->added)
                m_book.arrived(event->node, event->sysPath, changes);
            else
                m_book.left(event->node, changes);
        }
        return changes;
    }

private:
    int m_fd;
    NodeBook m_book;
};

// udev's monitor: its events come once udev's rules (and the user's access to the node)
// are applied. It only hears anything while udevd runs.
class UdevMonitorWatch final : public DeviceWatch
{
public:
    UdevMonitorWatch(udev *context, udev_monitor *monitor) : m_udev(context), m_monitor(monitor) {}
    ~UdevMonitorWatch() override
    {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }
    UdevMonitorWatch(const UdevMonitorWatch &) = delete;
    UdevMonitorWatch &operator=(const UdevMonitorWatch &) = delete;

    static std::unique_ptr<DeviceWatch> create()
    {
        udev *context = udev_new();
        if (!context)
            return nullptr;
        udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            if (monitor)
                udev_monitor_unref(monitor);
            udev_unref(context);
            return nullptr;
        }
        return std::make_unique<UdevMonitorWatch>(context, monitor);
    }

    int fileDescriptor() const override { return udev_monitor_get_fd(m_monitor); }

    std::vector<DeviceChange> takeChanges() override
    {
        std::vector<DeviceChange> changes;
        // The monitor's socket does not block: null once every queued event is taken.
        while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
            const char *action = udev_device_get_action(device);
            const char *node = udev_device_get_devnode(device);
            const char *sysPath = udev_device_get_syspath(device);
            if (action && node && sysPath) {
                const std::string_view what = action;
                if (what == "add")
                    m_book.arrived(node, sysPath, changes);
                else if (what == "remove")
                    m_book.left(node, changes);
            }
            udev_device_unref(device);
        }
        return changes;
    }

private:
    udev *m_udev;
    udev_monitor *m_monitor;
    NodeBook m_book;
};

} // namespace

std::optional<HidrawEvent> parseKernelUevent(std::string_view message)
{
    // "add@/devices/.../hidraw/hidraw3", then NUL-separated KEY=value fields.
    std::string_view action, subsystem, devPath, devName;
    std::size_t start = 0;
    bool first = true;
    while (start < message.size()) {
        std::size_t end = message.find('\0', start);
        if (end == std::string_view::npos)
            end = message.size();
        const std::string_view field = message.substr(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            if (field.find('@') == std::string_view::npos)
                return std::nullopt; // not a kernel event (udevd's carry a "libudev" header)
            continue;
        }
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        if (key == "ACTION")
            action = value;
        else if (key == "SUBSYSTEM")
            subsystem = value;
        else if (key == "DEVPATH")
            devPath = value;
        else if (key == "DEVNAME")
            devName = value;
    }
    if (subsystem != "hidraw" || devName.empty() || (action != "add" && action != "remove"))
        return std::nullopt;
    // DEVNAME is relative to /dev, except in the odd event that already gives a path.
    const std::string node = devName.front() == '/' ? std::string(devName) : nodeOfName(devName);
    return HidrawEvent{action == "add", node, "/sys" + std::string(devPath)};
}

std::optional<NodeIds> parseHidId(std::string_view uevent)
{
    const std::optional<HidUevent> hid = parseHidUevent(uevent);
    if (!hid)
        return std::nullopt;
    return NodeIds{hid->vid, hid->pid, {}};
}

std::vector<DeviceChange> compareNodes(const HidrawNodes &before, const HidrawNodes &after)
{
    std::vector<DeviceChange> changes;
    for (const auto &[node, ids] : before) {
        const auto it = after.find(node);
        // The same path with other IDs is another device: it left and a new one came.
        if (it == after.end() || it->second != ids)
            changes.push_back({DeviceChange::Kind::Left, node, ids.vid, ids.pid});
    }
    for (const auto &[node, ids] : after) {
        const auto it = before.find(node);
        if (it == before.end() || it->second != ids)
            changes.push_back({DeviceChange::Kind::Arrived, node, ids.vid, ids.pid});
    }
    return changes;
}

ScanningDeviceWatch::ScanningDeviceWatch(std::function<HidrawNodes()> scan)
    : m_scan(std::move(scan)), m_known(m_scan())
{}

std::vector<DeviceChange> ScanningDeviceWatch::takeChanges()
{
    HidrawNodes now = m_scan();
    std::vector<DeviceChange> changes = compareNodes(m_known, now);
    m_known = std::move(now);
    return changes;
}

HidrawNodes scanHidrawNodes(const std::string &sysfsRoot)
{
    HidrawNodes nodes;
    for (const std::string &node : hidrawNodePaths(sysfsRoot))
        nodes[node] = idsOfNode(sysfsRoot + "/class/hidraw/" + node.substr(5)).value_or(NodeIds{});
    return nodes;
}

std::unique_ptr<DeviceWatch> createHidrawDeviceWatch()
{
    // Without udevd, udev's monitor would stay silent; its control socket says it runs.
    if (::access("/run/udev/control", F_OK) == 0) {
        if (auto watch = UdevMonitorWatch::create())
            return watch;
    }
    if (auto watch = KernelUeventWatch::create())
        return watch;
    return std::make_unique<ScanningDeviceWatch>([] { return scanHidrawNodes(); });
}
