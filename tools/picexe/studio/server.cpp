// The studio's web server: routes, the Host check, bounded stores and a bounded pool of work.
#include "studio/server.hpp"

#include <httplib.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "convert/load.hpp"
#include "convert/png.hpp"
#include "files.hpp"
#include "make.hpp"
#include "screens.hpp"
#include "studio_page_css.hpp"
#include "studio_page_html.hpp"
#include "studio_page_js.hpp"
#include "tools/dosbox/dos_side.hpp"

namespace picexe::studio {

namespace {

// Connections served at once; more wait in a queue of QUEUED, and beyond that in the kernel's.
constexpr size_t CONNECTION_THREADS = 32;
constexpr size_t QUEUED_CONNECTIONS = 512;
// Conversions and runs at once, at most one per processor and half the connection threads, so
// that the rest stay free to answer; and how many may wait for one. Beyond that a request is
// told at once to try again.
constexpr int MOST_WORKERS = CONNECTION_THREADS / 2;
constexpr int WAITING_WORK = 8;
constexpr time_t READ_TIMEOUT_SECONDS = 5;
// Uploads kept: the newest few images within a total, the newest pictures made from them.
constexpr size_t KEPT_IMAGES = 4;
constexpr size_t KEPT_IMAGE_BYTES = 512u << 20;
constexpr size_t KEPT_PALETTES = 8;
constexpr size_t KEPT_PALETTE_BYTES = 64u << 20;
constexpr size_t KEPT_PICTURES = 64;
constexpr size_t KEPT_PICTURE_BYTES = KEPT_PICTURES * EXECUTABLE_LIMIT.bytes;
// The longest file name an upload may give, and the DOS command tail's length.
constexpr size_t MAX_NAME = 255;
constexpr size_t MAX_TAIL = 126;
constexpr size_t MAX_ARGUMENTS = 64;
// The emulator files the page loads, at most this large each.
constexpr size_t MAX_EMULATOR_FILE = 64u << 20;

// Every answer's JSON is written here. nlohmann's writer escapes as RFC 8259 asks (quotes,
// backslashes, control characters) and passes other letters through as UTF-8; the bytes of a
// name that are not UTF-8 become U+FFFD, as a browser reads them, so the text is always valid
// JSON. Objects keep their members' order.
using Json = nlohmann::ordered_json;

void Answer(httplib::Response& res, const Json& value) {
    res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void Fail(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    Answer(res, {{"error", message}});
}

std::string NewId() {
    static std::mutex mutex;
    static std::random_device device;
    static std::mt19937_64 random(
        (static_cast<uint64_t>(device()) << 32) ^ device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::lock_guard lock(mutex);
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return id;
}

// The newest entries within a count and a total size; older ones are forgotten.
template <typename T>
class Store {
public:
    Store(size_t count, size_t bytes) : most_count_(count), most_bytes_(bytes) {}

    std::string Put(std::shared_ptr<const T> value, size_t size) {
        std::lock_guard lock(mutex_);
        const std::string id = NewId();
        entries_.push_back({id, std::move(value), size});
        total_ += size;
        while (entries_.size() > most_count_ || (total_ > most_bytes_ && entries_.size() > 1)) {
            total_ -= entries_.front().size;
            entries_.pop_front();
        }
        return id;
    }

    std::shared_ptr<const T> Get(const std::string& id) const {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.id == id) return e.value;
        return nullptr;
    }

private:
    struct Entry {
        std::string id;
        std::shared_ptr<const T> value;
        size_t size;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    size_t total_ = 0;
    size_t most_count_, most_bytes_;
};

struct Upload {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A bounded number of conversions and runs at once, and of requests waiting for one.
class Gate {
public:
    explicit Gate(int workers) : workers_(workers) {}

    // False when too many wait already.
    bool Enter() {
        std::unique_lock lock(mutex_);
        if (running_ >= workers_ && waiting_ >= WAITING_WORK) return false;
        ++waiting_;
        free_.wait(lock, [this] { return running_ < workers_; });
        --waiting_;
        ++running_;
        return true;
    }

    void Leave() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    int running_ = 0, waiting_ = 0;
    const int workers_;
};

// httplib's pool with a bounded queue: when it is full the accepting thread waits, so that a
// flood of connections waits in the kernel's backlog instead of in memory.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool() {
        for (size_t i = 0; i < CONNECTION_THREADS; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < QUEUED_CONNECTIONS || stopping_; });
        if (stopping_) return;
        queue_.push_back(std::move(fn));
        work_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && threads_.empty()) return;
            stopping_ = true;
        }
        work_.notify_all();
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return !queue_.empty() || stopping_; });
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            fn();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

bool IsIpLiteral(const std::string& host) {
    in_addr v4;
    in6_addr v6;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1;
    return inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// A name the server answers to. A page from another site that has its name rebound to this
// machine still sends its own name, so only names that cannot be rebound pass: an address,
// localhost, or the address --listen gave; each with this server's port.
bool IsOwnHost(const std::string& host_header, const std::string& listen, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (host_header.size() <= suffix.size() ||
        host_header.compare(host_header.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string host = host_header.substr(0, host_header.size() - suffix.size());
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host == "localhost" || IsIpLiteral(host) || host == listen;
}

bool IsPrintable(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

// The last part of an uploaded name: a name, never a path.
std::string BaseName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::filesystem::path FindEmulators() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::vector<std::filesystem::path> places;
    if (!ec) {
        places.push_back(self.parent_path() / "emulators");
        places.push_back(self.parent_path().parent_path() / "share" / "picexe" / "emulators");
    }
    places.push_back(PICEXE_NPM_EMULATORS);
    for (const auto& place : places)
        if (std::filesystem::is_regular_file(place / "emulators.js", ec)) return place;
    return {};
}

struct Server::State {
    ServerOptions options;
    httplib::Server http;
    int port = 0;
    Gate gate;
    Store<Upload> images{KEPT_IMAGES, KEPT_IMAGE_BYTES};
    Store<Upload> palettes{KEPT_PALETTES, KEPT_PALETTE_BYTES};
    Store<MadeInMemory> pictures{KEPT_PICTURES, KEPT_PICTURE_BYTES};
    std::mutex emulator_mutex;
    std::map<std::string, std::shared_ptr<const std::string>> emulator_files;

    explicit State(const ServerOptions& o)
        : options(o),
          // Conversions and runs at once: one per processor, up to MOST_WORKERS.
          gate(std::min(MOST_WORKERS,
                        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))) {}

    // Runs work within the gate; a busy server says so instead.
    template <typename Work>
    void Gated(httplib::Response& res, Work work) {
        if (!gate.Enter()) {
            res.set_header("Retry-After", "1");
            Fail(res, 503, "The studio is busy: too many conversions wait already. Try again.");
            return;
        }
        try {
            work();
        } catch (const ToolError& e) {
            Fail(res, 422, e.what());
        } catch (const std::bad_alloc&) {
            Fail(res, 507, "Not enough memory for this request.");
        } catch (...) {
            gate.Leave();
            throw;
        }
        gate.Leave();
    }

    std::shared_ptr<const std::string> EmulatorFile(const std::string& name) {
        std::lock_guard lock(emulator_mutex);
        if (auto found = emulator_files.find(name); found != emulator_files.end())
            return found->second;
        std::ifstream in(options.emulators / name, std::ios::binary);
        if (!in) return nullptr;
        std::string bytes(MAX_EMULATOR_FILE + 1, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (static_cast<size_t>(in.gcount()) > MAX_EMULATOR_FILE) return nullptr;
        bytes.resize(static_cast<size_t>(in.gcount()));
        auto kept = std::make_shared<const std::string>(std::move(bytes));
        emulator_files[name] = kept;
        return kept;
    }

    void Routes();
};

void Server::State::Routes() {
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!IsOwnHost(req.get_header_value("Host"), options.listen, port)) {
            Fail(res, 403,
                 "This server answers only to its own address (the Host header named '" +
                     req.get_header_value("Host") + "').");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A page of another site may send requests without reading the answers; it names itself.
        if (req.has_header("Origin") &&
            req.get_header_value("Origin") != "http://" + req.get_header_value("Host")) {
            Fail(res, 403, "Requests from other sites' pages are refused.");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        switch (res.status) {
            case 404:
                Fail(res, 404, "No such page or request.");
                break;
            case 413:
                Fail(res, 413,
                     "The upload is larger than " + std::to_string(IMAGE_LIMIT.bytes >> 20) +
                         " MB, " + IMAGE_LIMIT.why + ".");
                break;
            case 400:
                Fail(res, 400, "A malformed request.");
                break;
            default:
                Fail(res, res.status, "The request failed (" + std::to_string(res.status) + ").");
        }
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {}
            Fail(res, 500, "Unexpected error: " + what);
        });

    auto page = [this](const char* path, const unsigned char* bytes, size_t size,
                       const char* type) {
        http.Get(path, [=](const httplib::Request&, httplib::Response& res) {
            res.set_content(reinterpret_cast<const char*>(bytes), size, type);
            res.set_header("Cache-Control", "no-cache");
        });
    };
    page("/", studio_page_html, studio_page_html_size, "text/html; charset=utf-8");
    page("/studio.js", studio_page_js, studio_page_js_size, "text/javascript; charset=utf-8");
    page("/studio.css", studio_page_css, studio_page_css_size, "text/css; charset=utf-8");

    http.Get("/api/displays", [](const httplib::Request&, httplib::Response& res) {
        Json displays = Json::array();
        for (const SheetDisplay& d : SheetDisplays())
            displays.push_back({{"name", d.name},
                                {"label", d.label},
                                {"forced", d.forced.empty() ? Json() : Json(d.forced)}});
        Answer(res, displays);
    });

    auto upload = [this](Store<Upload>& store, const char* what) {
        return [this, &store, what](const httplib::Request& req, httplib::Response& res) {
            const std::string name = BaseName(req.get_param_value("name"));
            if (name.empty() || name.size() > MAX_NAME)
                return Fail(res, 400, std::string("Give the ") + what + "'s file name (name=).");
            if (req.body.empty()) return Fail(res, 400, name + ": the file is empty");
            auto kept = std::make_shared<Upload>(
                Upload{name, std::vector<uint8_t>(req.body.begin(), req.body.end())});
            if (&store == &images) {
                // Decoded once now, so that a file that is no image is refused as it is dropped.
                Gated(res, [&] {
                    try {
                        const convert::SourceImage image = convert::DecodeImage(kept->bytes, name);
                        const std::string id = store.Put(kept, kept->bytes.size());
                        Answer(res, {{"id", id},
                                     {"name", name},
                                     {"width", image.width},
                                     {"height", image.height}});
                    } catch (const convert::Error& e) {
                        Fail(res, 422, e.what());
                    }
                });
                return;
            }
            const std::string id = store.Put(kept, kept->bytes.size());
            Answer(res, {{"id", id}, {"name", name}});
        };
    };
    http.Post("/api/image", upload(images, "image"));
    http.Post("/api/palette", upload(palettes, "palette"));

    http.Post("/api/make", [this](const httplib::Request& req, httplib::Response& res) {
        const auto image = images.Get(req.get_param_value("image"));
        if (!image) return Fail(res, 404, "That image is no longer kept here: drop it again.");
        std::optional<PaletteFile> palette;
        if (req.has_param("palette")) {
            const auto kept = palettes.Get(req.get_param_value("palette"));
            if (!kept)
                return Fail(res, 404, "That palette is no longer kept here: choose it again.");
            palette = PaletteFile{kept->name, kept->bytes};
        }
        // Numbered, for the query parser drops a repeated name=value pair.
        std::vector<std::string> arguments;
        for (size_t i = 0; req.has_param("arg" + std::to_string(i)); ++i) {
            if (i == MAX_ARGUMENTS) return Fail(res, 400, "Too many options.");
            arguments.push_back(req.get_param_value("arg" + std::to_string(i)));
        }
        Gated(res, [&] {
            auto made = std::make_shared<MadeInMemory>(
                MakeInMemory(image->bytes, image->name, arguments, palette));
            const std::string id = pictures.Put(made, made->file.size());
            Answer(res, {{"id", id},
                         {"name", made->name},
                         {"bytes", made->file.size()},
                         {"width", made->width},
                         {"height", made->height},
                         {"bits", made->bits},
                         {"target", made->target},
                         {"said", made->said}});
        });
    });

    http.Get("/api/screen", [this](const httplib::Request& req, httplib::Response& res) {
        const auto picture = pictures.Get(req.get_param_value("picture"));
        if (!picture) return Fail(res, 404, "That picture is no longer kept here.");
        const std::string display = req.get_param_value("display");
        bool known = false;
        for (const SheetDisplay& d : SheetDisplays()) known = known || display == d.name;
        if (!known) return Fail(res, 400, "No display kind '" + display + "'.");
        const std::string tail = req.get_param_value("args");
        if (tail.size() > MAX_TAIL || !IsPrintable(tail))
            return Fail(res, 400,
                        "The viewer's switches are at most " + std::to_string(MAX_TAIL) +
                            " printable characters.");
        const bool like_dosbox = req.get_param_value("like_dosbox") == "1";
        Gated(res, [&] {
            const Shown shown = RunOn(picture->file, display, tail.empty() ? "" : " " + tail,
                                      picture->name, like_dosbox);
            if (!shown.screen) {
                Fail(res, 422, shown.said.empty() ? "no picture" : shown.said);
                return;
            }
            std::vector<uint8_t> rgb;
            rgb.reserve(shown.screen->pixels.size() * 3);
            for (const pcsim::Rgb& p : shown.screen->pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
            const std::vector<uint8_t> png =
                convert::EncodeRgbPng(shown.screen->width, shown.screen->height, rgb);
            res.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
        });
    });

    http.Get("/api/file", [this](const httplib::Request& req, httplib::Response& res) {
        const auto picture = pictures.Get(req.get_param_value("picture"));
        if (!picture) return Fail(res, 404, "That picture is no longer kept here.");
        res.set_header("Content-Disposition", "attachment; filename=\"" + picture->name + "\"");
        res.set_content(reinterpret_cast<const char*>(picture->file.data()), picture->file.size(),
                        "application/octet-stream");
    });

    // The WebAssembly engines the page can start, and the machine types each takes.
    http.Get("/api/engines", [](const httplib::Request&, httplib::Response& res) {
        Json engines = Json::array();
        for (dosbox::Engine engine : {dosbox::Engine::DOSBOX_WASM, dosbox::Engine::DOSBOX_X})
            engines.push_back(
                {{"name", dosbox::EngineName(engine)}, {"machines", dosbox::MachineTypes(engine)}});
        Answer(res, engines);
    });

    // What DOSBox in the page runs: the picture under its name, RUN.BAT as the node runner
    // writes it (its exit status into STATUS.TXT) and its configuration.
    http.Get("/api/dosbox", [this](const httplib::Request& req, httplib::Response& res) {
        const auto picture = pictures.Get(req.get_param_value("picture"));
        if (!picture) return Fail(res, 404, "That picture is no longer kept here.");
        const auto engine = dosbox::EngineNamed(req.get_param_value("engine"));
        if (!engine || *engine == dosbox::Engine::DOSBOX)
            return Fail(res, 400, "No WebAssembly engine '" + req.get_param_value("engine") + "'.");
        dosbox::Request run;
        run.engine = *engine;
        run.machine = req.get_param_value("machine");
        run.files = {{picture->name, {}}};
        run.program = picture->name;
        run.args = req.get_param_value("args");
        dosbox::detail::DosNames names;
        try {
            names = dosbox::detail::CheckRequest(run);
        } catch (const std::invalid_argument& e) {
            return Fail(res, 400, std::string("DOSBox cannot run that: ") + e.what());
        }
        // In a browser the engine stops answering once its shell exits, as RUN.BAT's last line
        // makes it; a second shell for the batch file keeps the first, and the files, alive.
        std::string config = dosbox::detail::WasmConfig(run.engine, run.machine, run.cycles);
        const std::string batch_line = "\n" + std::string(dosbox::detail::BATCH_NAME) + "\n";
        if (config.ends_with(batch_line))
            config.replace(config.size() - batch_line.size(), batch_line.size(),
                           "\nCOMMAND /C " + std::string(dosbox::detail::BATCH_NAME) + "\n");
        Answer(res, {{"program", names.program},
                     {"batch", dosbox::detail::RunBatch(names.program, run.args)},
                     {"batchName", dosbox::detail::BATCH_NAME},
                     {"statusName", dosbox::detail::STATUS_NAME},
                     {"outputName", dosbox::detail::OUTPUT_NAME},
                     {"config", config}});
    });

    // The emulator's own files, by name from its folder: letters, digits, '-' and one extension.
    http.Get(R"(/emulators/([a-z0-9-]+\.(js|wasm)))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 if (options.emulators.empty())
                     return Fail(res, 404,
                                 "The emulator files are not installed (npm ci in the npm folder, "
                                 "or cmake --install).");
                 const std::string name = req.matches[1];
                 const auto bytes = EmulatorFile(name);
                 if (!bytes) return Fail(res, 404, "No emulator file " + name + ".");
                 const bool wasm = name.ends_with(".wasm");
                 res.set_content(bytes->data(), bytes->size(),
                                 wasm ? "application/wasm" : "text/javascript");
             });
}

Server::Server(const ServerOptions& options) : state_(std::make_unique<State>(options)) {
    httplib::Server& http = state_->http;
    http.new_task_queue = [] { return new BoundedPool(); };
    http.set_payload_max_length(IMAGE_LIMIT.bytes);
    http.set_read_timeout(READ_TIMEOUT_SECONDS, 0);
    http.set_write_timeout(READ_TIMEOUT_SECONDS, 0);
    http.set_keep_alive_timeout(5);
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              {"Referrer-Policy", "no-referrer"}});
    // SO_REUSEADDR, not httplib's SO_REUSEPORT: a second server on a taken port fails instead of
    // sharing its connections.
    int listening = -1;
    http.set_socket_options([&listening](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    if (options.port) {
        if (!http.bind_to_port(options.listen, options.port))
            throw ToolError("studio: cannot listen on " + options.listen + " port " +
                            std::to_string(options.port));
        state_->port = options.port;
    } else {
        state_->port = http.bind_to_any_port(options.listen);
        if (state_->port < 0) throw ToolError("studio: cannot listen on " + options.listen);
    }
    // httplib listens with a backlog of 5, and connections past it wait for the client's
    // retransmissions, seconds apart; a longer backlog lets a burst of requests be answered.
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    state_->Routes();
}

Server::~Server() = default;

int Server::Port() const { return state_->port; }

bool Server::Serve() { return state_->http.listen_after_bind(); }

void Server::Stop() { state_->http.stop(); }

}  // namespace picexe::studio
