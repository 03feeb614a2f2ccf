/*
 * Loads libusb at run time with dlopen instead of linking against it, resolves the entry points it
 * uses into one table, and wraps that table in a UsbBackend that lists and opens devices by vendor
 * and product id. get_libusb_backend tries the platform's default library name first, then the
 * LIBUSB_PATH variable and a fixed list of install paths, and caches the first library that loads
 * and initialises. Devices are found by walking libusb's device list, and open takes the
 * position-th match. Each LibusbHandle turns the UsbHandle calls into libusb calls on its own
 * device handle. The backend and every handle share the table through a shared_ptr.
 */
#include "device/usb_backend.hpp"

#include <dlfcn.h>
#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "device/mac_usb_serial.hpp"

namespace q58::device {

namespace {

// The entry points used, resolved from the loaded library.
struct LibusbApi {
    // The dlopen handle; after a successful load it is never closed.
    void* lib = nullptr;
    // The context created by libusb_init; every device-list walk uses it.
    libusb_context* ctx = nullptr;
    decltype(&libusb_init) init = nullptr;
    decltype(&libusb_get_device_list) get_device_list = nullptr;
    decltype(&libusb_free_device_list) free_device_list = nullptr;
    decltype(&libusb_get_device_descriptor) get_device_descriptor = nullptr;
    decltype(&libusb_get_bus_number) get_bus_number = nullptr;
    decltype(&libusb_get_device_address) get_device_address = nullptr;
    decltype(&libusb_open) open = nullptr;
    decltype(&libusb_close) close = nullptr;
    decltype(&libusb_get_string_descriptor_ascii) get_string = nullptr;
    decltype(&libusb_set_configuration) set_configuration = nullptr;
    decltype(&libusb_kernel_driver_active) kernel_driver_active = nullptr;
    decltype(&libusb_detach_kernel_driver) detach_kernel_driver = nullptr;
    decltype(&libusb_attach_kernel_driver) attach_kernel_driver = nullptr;
    decltype(&libusb_claim_interface) claim_interface = nullptr;
    decltype(&libusb_release_interface) release_interface = nullptr;
    decltype(&libusb_control_transfer) control_transfer = nullptr;
    decltype(&libusb_bulk_transfer) bulk_transfer = nullptr;
    decltype(&libusb_error_name) error_name = nullptr;
};

// dlsym returns void*, which is cast to the pointer type taken with decltype from libusb's own
// declarations. The function returns false when the symbol is absent.
template <class F>
bool resolve(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

std::shared_ptr<LibusbApi> load_api(const std::string& file) {
    // RTLD_NOW resolves every symbol at load time, so a broken library fails here; RTLD_LOCAL
    // keeps its symbols out of the global namespace.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto api = std::make_shared<LibusbApi>();
    api->lib = lib;
    // The && chain stops at the first missing symbol, and the library is then rejected.
    const bool ok =
        resolve(lib, "libusb_init", api->init) &&
        resolve(lib, "libusb_get_device_list", api->get_device_list) &&
        resolve(lib, "libusb_free_device_list", api->free_device_list) &&
        resolve(lib, "libusb_get_device_descriptor", api->get_device_descriptor) &&
        resolve(lib, "libusb_get_bus_number", api->get_bus_number) &&
        resolve(lib, "libusb_get_device_address", api->get_device_address) &&
        resolve(lib, "libusb_open", api->open) && resolve(lib, "libusb_close", api->close) &&
        resolve(lib, "libusb_get_string_descriptor_ascii", api->get_string) &&
        resolve(lib, "libusb_set_configuration", api->set_configuration) &&
        resolve(lib, "libusb_kernel_driver_active", api->kernel_driver_active) &&
        resolve(lib, "libusb_detach_kernel_driver", api->detach_kernel_driver) &&
        resolve(lib, "libusb_attach_kernel_driver", api->attach_kernel_driver) &&
        resolve(lib, "libusb_claim_interface", api->claim_interface) &&
        resolve(lib, "libusb_release_interface", api->release_interface) &&
        resolve(lib, "libusb_control_transfer", api->control_transfer) &&
        resolve(lib, "libusb_bulk_transfer", api->bulk_transfer) &&
        resolve(lib, "libusb_error_name", api->error_name);
    // A library whose symbols resolve but whose libusb_init fails is also closed; the partly
    // filled table is freed with its shared_ptr.
    if (!ok || api->init(&api->ctx) != 0) {
        dlclose(lib);
        return nullptr;
    }
    // Kept for the life of the process: transports and the port list share it.
    return api;
}

// Index 0 means the device has no such string. That, a null handle and a non-positive result each
// give an empty string; at most 256 bytes are read.
std::string string_descriptor(const LibusbApi& api, libusb_device_handle* h, uint8_t index) {
    if (index == 0 || !h) return {};
    unsigned char buf[256] = {};
    const int n = api.get_string(h, index, buf, sizeof buf);
    if (n <= 0) return {};
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

class LibusbHandle : public UsbHandle {
public:
    LibusbHandle(std::shared_ptr<LibusbApi> api, libusb_device_handle* h,
                 libusb_device_descriptor desc)
        : api_(std::move(api)), h_(h), desc_(desc) {}
    // The device handle is closed on destruction; the shared api_ keeps the library loaded until
    // then.
    ~LibusbHandle() override { api_->close(h_); }
    int set_configuration(int c) override { return api_->set_configuration(h_, c); }
    int kernel_driver_active(int i) override { return api_->kernel_driver_active(h_, i); }
    int detach_kernel_driver(int i) override { return api_->detach_kernel_driver(h_, i); }
    int attach_kernel_driver(int i) override { return api_->attach_kernel_driver(h_, i); }
    int claim_interface(int i) override { return api_->claim_interface(h_, i); }
    int release_interface(int i) override { return api_->release_interface(h_, i); }
    int control_out(std::uint8_t type, std::uint8_t request, std::uint16_t value,
                    std::uint16_t index, std::string_view data, unsigned timeout_ms) override {
        // libusb takes a non-const buffer, so the data is copied into a writable string rather
        // than passed as it is.
        std::string copy(data);
        return api_->control_transfer(h_, type, request, value, index,
                                      reinterpret_cast<unsigned char*>(copy.data()),
                                      static_cast<uint16_t>(copy.size()), timeout_ms);
    }
    // Returns libusb's result code and the bytes sent; a negative count is clamped to zero.
    UsbTransfer bulk_out(std::uint8_t ep, std::string_view data, unsigned timeout_ms) override {
        std::string copy(data);
        int sent = 0;
        const int rc = api_->bulk_transfer(h_, ep, reinterpret_cast<unsigned char*>(copy.data()),
                                           static_cast<int>(copy.size()), &sent, timeout_ms);
        return {rc, {}, static_cast<std::size_t>(std::max(0, sent))};
    }
    UsbTransfer bulk_in(std::uint8_t ep, std::size_t max_bytes, unsigned timeout_ms) override {
        // The buffer is sized to max_bytes and then shrunk to the transferred count, whatever the
        // result code.
        std::string buf(max_bytes, '\0');
        int got = 0;
        const int rc = api_->bulk_transfer(h_, ep, reinterpret_cast<unsigned char*>(buf.data()),
                                           static_cast<int>(buf.size()), &got, timeout_ms);
        buf.resize(static_cast<std::size_t>(std::max(0, got)));
        return {rc, std::move(buf), 0};
    }
    std::string serial_number() override {
        return string_descriptor(*api_, h_, desc_.iSerialNumber);
    }
    std::string manufacturer() override {
        return string_descriptor(*api_, h_, desc_.iManufacturer);
    }
    std::string product() override { return string_descriptor(*api_, h_, desc_.iProduct); }

private:
    std::shared_ptr<LibusbApi> api_;
    libusb_device_handle* h_;
    libusb_device_descriptor desc_;
};

class LibusbBackend : public UsbBackend {
public:
    explicit LibusbBackend(std::shared_ptr<LibusbApi> api) : api_(std::move(api)) {}

    // Every matching device is listed; the callback returns false so the walk goes on. The strings
    // are read only when the device opens, and otherwise stay empty while the entry is still
    // listed.
    std::vector<USBDeviceInfo> devices(int vid, int pid) override {
        std::vector<USBDeviceInfo> out;
        for_each_match(vid, pid, [&](libusb_device* dev, const libusb_device_descriptor& d) {
            USBDeviceInfo info;
            info.vendor_id = d.idVendor;
            info.product_id = d.idProduct;
            info.bus = api_->get_bus_number(dev);
            info.address = api_->get_device_address(dev);
            libusb_device_handle* h = nullptr;
            if (api_->open(dev, &h) == 0) {
                info.serial_number = string_descriptor(*api_, h, d.iSerialNumber);
                info.manufacturer = string_descriptor(*api_, h, d.iManufacturer);
                info.product = string_descriptor(*api_, h, d.iProduct);
                api_->close(h);
            }
            out.push_back(std::move(info));
            return false;
        });
        return out;
    }

    // position counts matches in list order, so position 1 opens the second match. The walk stops
    // at that device whether or not open succeeds. An open error gives libusb's error name, and
    // fewer than position+1 matches gives "device gone".
    std::unique_ptr<UsbHandle> open(int vid, int pid, std::size_t position) override {
        std::unique_ptr<UsbHandle> result;
        int rc = 0;
        std::size_t seen = 0;
        for_each_match(vid, pid, [&](libusb_device* dev, const libusb_device_descriptor& d) {
            if (seen++ != position) return false;
            libusb_device_handle* h = nullptr;
            rc = api_->open(dev, &h);
            if (rc == 0) result = std::make_unique<LibusbHandle>(api_, h, d);
            return true;
        });
        if (!result)
            throw std::runtime_error(rc != 0 ? error_text(rc) : std::string("device gone"));
        return result;
    }

    std::string error_text(int code) override { return api_->error_name(code); }

private:
    template <class F>
    void for_each_match(int vid, int pid, F&& f) {
        libusb_device** list = nullptr;
        const auto n = api_->get_device_list(api_->ctx, &list);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (api_->get_device_descriptor(list[i], &d) != 0) continue;
            if (d.idVendor != vid || d.idProduct != pid) continue;
            if (f(list[i], d)) break;
        }
        if (list) api_->free_device_list(list, 1);
    }

    std::shared_ptr<LibusbApi> api_;
};

// The backend is cached for the whole process under this mutex.
std::mutex g_backend_mutex;
std::shared_ptr<UsbBackend> g_backend;

}  // namespace

// Candidate order: the LIBUSB_PATH value when non-empty, the bare library name for the loader's
// own search, then fixed absolute install paths.
std::vector<std::string> libusb_candidates(const char* libusb_path_env) {
    std::vector<std::string> out;
    if (libusb_path_env && *libusb_path_env) out.emplace_back(libusb_path_env);
    out.emplace_back("libusb-1.0.so");  // what the loader's own search finds for usb-1.0
    for (const char* p : {"/opt/homebrew/lib/libusb-1.0.dylib", "/opt/homebrew/lib/libusb-1.0.0.dylib",
                          "/usr/local/lib/libusb-1.0.dylib", "/usr/local/lib/libusb-1.0.0.dylib",
                          "/opt/local/lib/libusb-1.0.dylib"})
        out.emplace_back(p);
    return out;
}

// The lookup runs under the mutex, so concurrent first calls load the library only once. Empty or
// already-tried names are skipped. A failure is not cached, so a later call tries again before
// throwing MacUSBSerialException.
std::shared_ptr<UsbBackend> get_libusb_backend() {
    std::lock_guard lock(g_backend_mutex);
    if (g_backend) return g_backend;
#ifdef __APPLE__
    const std::string default_name = "libusb-1.0.dylib";
#else
    const std::string default_name = "libusb-1.0.so.0";
#endif
    std::vector<std::string> tried;
    auto api = load_api(default_name);
    tried.push_back(default_name);
    if (!api) {
        for (const auto& c : libusb_candidates(std::getenv("LIBUSB_PATH"))) {
            if (c.empty() || std::find(tried.begin(), tried.end(), c) != tried.end()) continue;
            tried.push_back(c);
            std::error_code ec;
            // Absolute paths that do not exist are skipped without dlopen; relative names are left
            // to the loader's search.
            if (c.front() == '/' && !std::filesystem::exists(c, ec)) continue;
            if ((api = load_api(c))) break;
        }
    }
    if (!api) throw MacUSBSerialException(kLibusbMissingText);
    g_backend = std::make_shared<LibusbBackend>(std::move(api));
    return g_backend;
}

}  // namespace q58::device
