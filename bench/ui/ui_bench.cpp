// User-interface figures, each beside a baseline measured in the same run: the cost per item of
// expanding a key of n subkeys and of filling the list with n values, at 1,000 and 100,000;
// expanding 100,000 subkeys against a bare tree widget given the same labels; the start-up to
// the first painted frame against a bare window of the same size, in this process (the editor's
// own share), and as whole process starts (what a person waits for; on the factory registry and
// on 100,000 and 1,000,000 keys with the last key deep down); opening and saving a value
// editor for the largest values against filling the value list of their key; the memory one
// Find Next over the whole registry adds to a whole editor process, against a fixed bound.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_session.h"
#include "dialogs/value_editor.h"
#include "generate/generate.h"
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/settings.h"
#include "mainwindow/value_list.h"
#include "paint_watch.h"
#include "platform/regload/device_file.h"
#include "platform/ui/device_screen.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "startup_probe.h"

extern char** environ;

namespace {

using namespace zubrel;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

double BareWindowSeconds() {
    QElapsedTimer clock;
    clock.start();
    QWidget window;
    window.resize(platform::ui::DeviceScreen::kDefaultWidth,
                  platform::ui::DeviceScreen::kDefaultHeight);
    bench::PaintWatch watch(window);
    window.show();
    bench::WaitForPaint(watch);
    return clock.nsecsElapsed() / 1e9;
}

// The device screen alone: the shell's own share of the editor's start-up.
double EmptyScreenSeconds() {
    QElapsedTimer clock;
    clock.start();
    platform::ui::DeviceScreen screen;
    bench::PaintWatch watch(screen);
    screen.show();
    bench::WaitForPaint(watch);
    return clock.nsecsElapsed() / 1e9;
}

double EditorSeconds(const registry::RegistryStore& store) {
    QElapsedTimer clock;
    clock.start();
    app::EditorSession session(store);
    bench::PaintWatch watch(session.Screen());
    session.Show();
    bench::WaitForPaint(watch);
    return clock.nsecsElapsed() / 1e9;
}

// An open device registry; `device` is null when the file could not be opened.
struct Registry {
    std::unique_ptr<platform::registry::DeviceRegistry> device;
    std::unique_ptr<registry::RegistryStore> store;

    Registry(const std::string& path, platform::regload::Seed seed) {
        device = platform::regload::OpenDeviceRegistry(path, seed).registry;
        if (device != nullptr) {
            store = std::make_unique<registry::RegistryStore>(*device);
        }
    }
};

// A device registry file in a temporary folder of its own; `path` is empty when it could not
// be made.
struct RegistryFile {
    QTemporaryDir folder;
    std::string path;
};

void WriteLastKey(const registry::RegistryStore& store, std::u16string_view path) {
    registry::ScopedKey key(store);
    store.CreateKey(registry::RootHandle(registry::RootKey::HKEY_CURRENT_USER),
                    mainwindow::kSettingsSubpath, u"", key.Out());
    mainwindow::WriteLastKey(store, path);
}

// A key five levels below `subpath`, following the first subkey at each level.
std::u16string FiveLevelsDown(const registry::RegistryStore& store, std::u16string subpath) {
    for (int level = 0; level < 5; ++level) {
        registry::ScopedKey key(store);
        store.OpenKey(platform::registry::kLocalMachineHandle, subpath, key.Out());
        char16_t name[260];
        std::uint32_t units = 260;
        if (store.EnumSubkey(key.Get(), 0, name, &units) != platform::ERROR_SUCCESS) {
            break;
        }
        subpath += u"\\";
        subpath.append(name, units);
    }
    return subpath;
}

// The registry files live as long as the run, and their folders go with it.
using RegistryFilePointer = std::unique_ptr<const RegistryFile>;

// The factory registry, made once per run and closed.
const RegistryFile& FactoryRegistryFile() {
    static const RegistryFilePointer file = [] {
        auto made = std::make_unique<RegistryFile>();
        const std::string path = (made->folder.path() + "/device.reg.db").toStdString();
        if (Registry(path, platform::regload::Seed::Factory).device != nullptr) {
            made->path = path;
        }
        return made;
    }();
    return *file;
}

// `keys` generated keys with as many values and "LastKey" five levels deep, made once per run
// in the run's temporary folder and closed.
RegistryFilePointer MakeLargeRegistryFile(std::uint32_t keys) {
    auto made = std::make_unique<RegistryFile>();
    const std::string path = (made->folder.path() + "/device.reg.db").toStdString();
    Registry registry(path, platform::regload::Seed::Empty);
    generate::GenerateParams params;
    params.keys = keys;
    params.values = keys;
    if (registry.device != nullptr &&
        generate::Generate(*registry.device, platform::registry::kLocalMachineHandle, u"\\Large",
                           params) == platform::ERROR_SUCCESS) {
        WriteLastKey(*registry.store,
                     u"\\HKEY_LOCAL_MACHINE" + FiveLevelsDown(*registry.store, u"\\Large"));
        made->path = path;
    }
    return made;
}

const RegistryFile& LargeRegistryFile() {
    static const RegistryFilePointer file = MakeLargeRegistryFile(100000);
    return *file;
}

// Generating it takes about half a minute, so it is made only when that start-up is run.
const RegistryFile& MillionKeyRegistryFile() {
    static const RegistryFilePointer file = MakeLargeRegistryFile(1000000);
    return *file;
}

void ReportRatio(benchmark::State& state, double measured, double baseline, double bound) {
    state.counters["ratio"] = measured / baseline;
    state.counters["bound"] = bound;
}

// A registry with a key of n subkeys ("Wide") and a key of n values ("Full") below "\Bench<n>"
// for each n of the views' figures, shown in an editor; made once per run.
constexpr std::uint32_t kFewItems = 1000;
constexpr std::uint32_t kManyItems = 100000;

std::u16string BenchBase(std::uint32_t n) {
    const std::string digits = std::to_string(n);
    return u"\\Bench" + std::u16string(digits.begin(), digits.end());
}

struct ViewsFixture {
    QTemporaryDir folder;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<app::EditorSession> session;
};

ViewsFixture* Views() {
    static ViewsFixture* fixture = [] {
        Application();
        auto* made = new ViewsFixture;
        made->registry = std::make_unique<Registry>(
            (made->folder.path() + "/device.reg.db").toStdString(), platform::regload::Seed::Empty);
        if (made->registry->device == nullptr) {
            return static_cast<ViewsFixture*>(nullptr);
        }
        for (std::uint32_t n : {kFewItems, kManyItems}) {
            generate::GenerateParams params;
            params.wideKeySubkeys = n;
            params.fullKeyValues = n;
            params.keys = n + 12;  // the wide key and its subkeys, the full key, ten more
            params.values = n + 10;
            if (generate::Generate(*made->registry->device, platform::registry::kLocalMachineHandle,
                                   BenchBase(n), params) != platform::ERROR_SUCCESS) {
                return static_cast<ViewsFixture*>(nullptr);
            }
        }
        made->session = std::make_unique<app::EditorSession>(*made->registry->store);
        made->session->Show();
        QApplication::processEvents();
        return made;
    }();
    return fixture;
}

// Seconds to expand the wide key of `n` subkeys, collapsed first, and show the result.
double ExpandSeconds(ViewsFixture& views, std::uint32_t n) {
    mainwindow::KeyTree& tree = *views.session->Window().Tree();
    mainwindow::KeyNode* wide =
        tree.Navigate(registry::RootKey::HKEY_LOCAL_MACHINE, BenchBase(n) + u"\\Wide");
    wide->setExpanded(false);
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    tree.Expand(wide);
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

// Seconds to fill the value list with the full key of `n` values and show it.
double FillSeconds(ViewsFixture& views, std::uint32_t n) {
    mainwindow::ValueList& list = *views.session->Window().Values();
    list.Fill({registry::RootKey::HKEY_LOCAL_MACHINE, BenchBase(n) + u"\\Full"});
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    list.Fill({registry::RootKey::HKEY_LOCAL_MACHINE, BenchBase(n) + u"\\Full"});
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

// Cost per item with many items over cost per item with few: linear time keeps it near 1.
void PerItem(benchmark::State& state, double (*measure)(ViewsFixture&, std::uint32_t)) {
    ViewsFixture* views = Views();
    if (views == nullptr) {
        state.SkipWithError("cannot make the registry");
        return;
    }
    // The small case takes a few milliseconds, so it is run several times a round to keep noise
    // of the machine out of the ratio.
    constexpr int kFewRuns = 10;
    double few = 0;
    double many = 0;
    for (auto _ : state) {
        for (int run = 0; run < kFewRuns; ++run) {
            few += measure(*views, kFewItems) / kFewItems / kFewRuns;
        }
        many += measure(*views, kManyItems) / kManyItems;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["us_per_item_1k"] = few / runs * 1e6;
    state.counters["us_per_item_100k"] = many / runs * 1e6;
    ReportRatio(state, many, few, 1.3);
}

void BM_ExpandPerItem(benchmark::State& state) {
    PerItem(state, ExpandSeconds);
}
BENCHMARK(BM_ExpandPerItem)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FillPerItem(benchmark::State& state) {
    PerItem(state, FillSeconds);
}
BENCHMARK(BM_FillPerItem)->Unit(benchmark::kMillisecond)->Iterations(5);

// Expanding the key of 100,000 subkeys against giving a bare tree widget of the same size the
// same labels, already sorted, under an expanded item, and showing it.
void BM_ExpandAgainstBareTree(benchmark::State& state) {
    ViewsFixture* views = Views();
    if (views == nullptr) {
        state.SkipWithError("cannot make the registry");
        return;
    }
    QStringList labels;
    {
        ExpandSeconds(*views, kManyItems);
        const mainwindow::KeyNode* wide = views->session->Window().Tree()->Navigate(
            registry::RootKey::HKEY_LOCAL_MACHINE, BenchBase(kManyItems) + u"\\Wide");
        for (int i = 0; i < wide->childCount(); ++i) {
            labels.push_back(wide->child(i)->text(0));
        }
    }
    const QSize size = views->session->Window().Tree()->size();
    auto bareSeconds = [&] {
        QTreeWidget bare;
        bare.resize(size);
        bare.setHeaderHidden(true);
        auto* parent = new QTreeWidgetItem({QStringLiteral("Wide")});
        bare.addTopLevelItem(parent);
        bare.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        QList<QTreeWidgetItem*> children;
        children.reserve(labels.size());
        for (const QString& label : labels) {
            children.push_back(new QTreeWidgetItem({label}));
        }
        parent->addChildren(children);
        parent->setExpanded(true);
        QApplication::processEvents();
        return clock.nsecsElapsed() / 1e9;
    };
    double bare = 0;
    double editor = 0;
    for (auto _ : state) {
        bare += bareSeconds();
        const double run = ExpandSeconds(*views, kManyItems);
        editor += run;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / runs * 1e3;
    state.counters["editor_ms"] = editor / runs * 1e3;
    ReportRatio(state, editor, bare, 2.0);
}
BENCHMARK(BM_ExpandAgainstBareTree)->Unit(benchmark::kMillisecond)->Iterations(5);

// A tap on a row to the refilled list after OK, for a 4096-byte binary value and a multi-string
// of 2048 units (its field holds 4096 characters with the line breaks), both saved through the
// conversion of their text; against one fill of the same key's list. Bound: 2.
void BM_EditorOpenAndSave(benchmark::State& state) {
    Application();
    QTemporaryDir folder;
    Registry registry((folder.path() + "/device.reg.db").toStdString(),
                      platform::regload::Seed::Empty);
    if (registry.device == nullptr) {
        state.SkipWithError("cannot make the registry");
        return;
    }
    const registry::KeyLocation location{registry::RootKey::HKEY_LOCAL_MACHINE, u"\\Editors"};
    {
        registry::ScopedKey key(*registry.store);
        registry.store->CreateKey(platform::registry::kLocalMachineHandle, u"Editors", u"",
                                  key.Out());
        std::vector<std::uint8_t> bytes(4096);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        }
        registry.store->SetValue(key.Get(), u"Blob", registry::REG_BINARY, bytes.data(), 4096);
        std::vector<std::uint8_t> list(4096);
        for (std::size_t i = 0; i < list.size(); i += 2) {
            list[i] = (i / 2) % 8 == 7 ? 0 : static_cast<std::uint8_t>('a' + (i / 2) % 8);
        }
        registry.store->SetValue(key.Get(), u"List", registry::REG_MULTI_SZ, list.data(), 4096);
    }
    app::EditorSession session(*registry.store);
    session.Show();
    mainwindow::MainWindow& window = session.Window();
    window.Tree()->Navigate(location.root, location.subpath);
    mainwindow::ValueList& list = *window.Values();

    const auto openAndSave = [&](std::u16string_view name) {
        QTimer::singleShot(0, &window, [&] {
            auto* editor = dynamic_cast<dialogs::ValueEditor*>(session.Screen().Foreground());
            if (editor != nullptr) {
                if (auto* field = qobject_cast<QPlainTextEdit*>(editor->DataControl())) {
                    field->document()->setModified(true);
                }
                editor->OkButton()->click();
            }
        });
        QElapsedTimer clock;
        clock.start();
        mainwindow::OpenValueEditorForRow(window, list.FindRow(name).value_or(0), false);
        QApplication::processEvents();
        return clock.nsecsElapsed() / 1e9;
    };
    const auto fill = [&] {
        QElapsedTimer clock;
        clock.start();
        list.Fill(location);
        QApplication::processEvents();
        return clock.nsecsElapsed() / 1e9;
    };

    double binary = 0;
    double multiString = 0;
    double filled = 0;
    for (auto _ : state) {
        binary += openAndSave(u"Blob");
        multiString += openAndSave(u"List");
        filled += fill();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["binary_ms"] = binary / runs * 1e3;
    state.counters["multi_string_ms"] = multiString / runs * 1e3;
    state.counters["fill_ms"] = filled / runs * 1e3;
    ReportRatio(state, std::max(binary, multiString), filled, 2.0);
}
BENCHMARK(BM_EditorOpenAndSave)->Unit(benchmark::kMillisecond)->Iterations(20);

// The editor's own share of start-up: construction to first paint in an already running process.
void StartUp(benchmark::State& state, const RegistryFile& file) {
    Application();
    if (file.path.empty()) {
        state.SkipWithError("cannot make the registry");
        return;
    }
    Registry registry(file.path, platform::regload::Seed::Factory);
    if (registry.device == nullptr) {
        state.SkipWithError("cannot open the registry");
        return;
    }
    double bare = 0;
    double shell = 0;
    double editor = 0;
    for (auto _ : state) {
        bare += BareWindowSeconds();
        shell += EmptyScreenSeconds();
        editor += EditorSeconds(*registry.store);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / runs * 1e3;
    state.counters["empty_screen_ms"] = shell / runs * 1e3;
    state.counters["editor_ms"] = editor / runs * 1e3;
    // NOTE: in a warm process a bare window costs a fraction of a millisecond, so this ratio
    // carries no bound; the whole-process figures below hold the start-up bounds.
    state.counters["ratio"] = editor / bare;
}

void BM_InProcessStartUpFactoryRegistry(benchmark::State& state) {
    StartUp(state, FactoryRegistryFile());
}
BENCHMARK(BM_InProcessStartUpFactoryRegistry)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InProcessStartUpLargeRegistryDeepLastKey(benchmark::State& state) {
    StartUp(state, LargeRegistryFile());
}
BENCHMARK(BM_InProcessStartUpLargeRegistryDeepLastKey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The probe's environment: this process's own, with the platform plugin and the device
// registry named, and a runtime folder of the run's own, so that an editor running on this
// desktop neither answers the probe's single-instance check nor is brought to the front by it.
std::vector<std::string> ProbeEnvironment(std::string_view platformName,
                                          const std::string& registryPath) {
    static const QTemporaryDir runtimeFolder;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("ZUBREL_REGISTRY=") &&
            !text.starts_with("XDG_RUNTIME_DIR=")) {
            environment.emplace_back(text);
        }
    }
    environment.push_back("QT_QPA_PLATFORM=" + std::string(platformName));
    environment.push_back("ZUBREL_REGISTRY=" + registryPath);
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeFolder.path().toStdString());
    return environment;
}

// Output of the probe sent to /dev/null, for the timed starts.
class QuietOutput {
  public:
    QuietOutput() {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~QuietOutput() { posix_spawn_file_actions_destroy(&m_actions); }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

// Runs the probe `program` with `args` to its end, its output going where `output` says
// (nullptr: ours). The wall time from spawn to exit in seconds, or nullopt with `problem` saying
// why when it could not be spawned or did not exit with the status of a finished probe.
std::optional<double> SpawnSeconds(const char* program, const std::vector<std::string>& args,
                                   std::vector<std::string>& environment,
                                   const posix_spawn_file_actions_t* output, std::string& problem) {
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string programText(program);
    std::vector<std::string> argText = {programText};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, output, nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        problem = "cannot start " + programText + ": " + std::strerror(spawned);
        return std::nullopt;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            problem = "cannot wait for " + programText + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != bench::kProbePainted) {
        problem = programText + " " + (args.empty() ? std::string() : args.front()) +
                  (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                     : std::string(" was killed by a signal"));
        if (WIFEXITED(status) && WEXITSTATUS(status) == bench::kProbeOtherEditorRunning) {
            problem += " (a running editor answered)";
        }
        return std::nullopt;
    }
    return std::chrono::duration<double>(end - start).count();
}

// The start-up probe in `mode`, as SpawnSeconds runs it.
std::optional<double> ProbeSeconds(const char* mode, std::vector<std::string>& environment,
                                   const QuietOutput* output, std::string& problem) {
    return SpawnSeconds(ZUBREL_STARTUP_PROBE, {mode}, environment,
                        output != nullptr ? output->Actions() : nullptr, problem);
}

// Whole process starts, the bare window and the editor alternating, from spawn to exit. The
// run's time is the editor's start; "baseline" is the bare window's, in the same unit.
void ProcessStartUp(benchmark::State& state, const RegistryFile& file, std::string_view platform,
                    double bound) {
    if (file.path.empty()) {
        state.SkipWithError("cannot make the registry");
        return;
    }
    std::vector<std::string> environment = ProbeEnvironment(platform, file.path);
    std::string problem;
    // One start of each first, untimed and with its output shown, so that the figures do not
    // include reading the program from disk.
    if (!ProbeSeconds("bare", environment, nullptr, problem) ||
        !ProbeSeconds("editor", environment, nullptr, problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    const QuietOutput quiet;
    double bare = 0;
    double editor = 0;
    for (auto _ : state) {
        const std::optional<double> bareRun = ProbeSeconds("bare", environment, &quiet, problem);
        const std::optional<double> editorRun =
            ProbeSeconds("editor", environment, &quiet, problem);
        if (!bareRun || !editorRun) {
            state.SkipWithError(problem.c_str());
            return;
        }
        state.SetIterationTime(*editorRun);
        bare += *bareRun;
        editor += *editorRun;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / runs * 1e3;
    state.counters["editor_ms"] = editor / runs * 1e3;
    state.counters["baseline"] = bare / runs * 1e3;
    ReportRatio(state, editor, bare, bound);
}

// What the editor held around one Find Next, from find_next_probe's line.
struct FindNextMemory {
    double startMiB = 0;  // once the window had painted
    double peakMiB = 0;   // the highest after that, to the end of the command
    double endMiB = 0;    // once the command had returned
    double seconds = 0;   // the command alone
    bool found = false;
    double tapBefore = 0;  // seconds to tap the start's key and "My Device", before the command
    double tapAfter = 0;   // the same after it
};

std::optional<FindNextMemory> ParseFindNextLine(const QByteArray& line) {
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 7) {
        return std::nullopt;
    }
    FindNextMemory memory;
    memory.startMiB = fields[0].toDouble() / 1024;
    memory.peakMiB = fields[1].toDouble() / 1024;
    memory.endMiB = fields[2].toDouble() / 1024;
    memory.seconds = fields[3].toDouble();
    memory.found = fields[4] == "1";
    memory.tapBefore = fields[5].toDouble();
    memory.tapAfter = fields[6].toDouble();
    return memory;
}

// A walk that only reads holds a working set that does not grow with the registry: the editor
// after one Find Next over the whole registry holds at most this much above its start.
constexpr double kFindNextGrowthBoundMiB = 128;
// Never in any registry this bench makes.
constexpr char kAbsentText[] = "zq-never-there-qz";

// One Find Next from "My Device" of a text that never occurs, over keys, values and data, in a
// whole editor process: the figure is how far its resident set rose above what it held once
// started, the peak of the runs; the bound is fixed.
void FindNextGrowth(benchmark::State& state, const RegistryFile& file, std::string_view platform) {
    if (file.path.empty()) {
        state.SkipWithError("cannot make the registry");
        return;
    }
    // The editor keeps its settings in the registry: it runs on a copy, so that the other
    // figures still start on their deep key.
    const QTemporaryDir folder;
    const std::string copy = (folder.path() + "/device.reg.db").toStdString();
    std::error_code copyError;
    if (!std::filesystem::copy_file(file.path, copy, copyError)) {
        state.SkipWithError("cannot copy the registry");
        return;
    }
    const std::string outputPath = (folder.path() + "/probe.out").toStdString();
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    posix_spawn_file_actions_addopen(&output, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment = ProbeEnvironment(platform, copy);
    FindNextMemory worst;
    std::string problem;
    for (auto _ : state) {
        const std::optional<double> seconds =
            SpawnSeconds(ZUBREL_FIND_NEXT_PROBE, {kAbsentText}, environment, &output, problem);
        QFile written(QString::fromStdString(outputPath));
        const std::optional<FindNextMemory> run = seconds && written.open(QIODevice::ReadOnly)
                                                      ? ParseFindNextLine(written.readAll())
                                                      : std::nullopt;
        if (!run || run->found) {
            state.SkipWithError(!seconds ? problem.c_str()
                                : !run   ? "find_next_probe printed no figures"
                                         : "the text searched for was found");
            break;
        }
        state.SetIterationTime(run->seconds);
        if (run->peakMiB - run->startMiB >= worst.peakMiB - worst.startMiB) {
            worst = *run;
        }
    }
    posix_spawn_file_actions_destroy(&output);
    const double growth = worst.peakMiB - worst.startMiB;
    state.counters["figure"] = growth;
    state.counters["baseline"] = kFindNextGrowthBoundMiB;
    state.counters["ratio"] = growth / kFindNextGrowthBoundMiB;
    state.counters["bound"] = 1;
    state.counters["start_mib"] = worst.startMiB;
    state.counters["end_above_start_mib"] = worst.endMiB - worst.startMiB;
    // Whether the walk's let-go of the key image costs a person going back to where they were.
    state.counters["tap_before_ms"] = worst.tapBefore * 1e3;
    state.counters["tap_after_ms"] = worst.tapAfter * 1e3;
}

// Offscreen always; the X server too when there is one.
void RegisterProcessFigures() {
    std::vector<std::string> platforms = {"offscreen"};
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        platforms.push_back("xcb");
    }
    for (const std::string& platform : platforms) {
        benchmark::RegisterBenchmark(("BM_ProcessStartUpFactoryRegistry/" + platform).c_str(),
                                     [platform](benchmark::State& state) {
                                         ProcessStartUp(state, FactoryRegistryFile(), platform,
                                                        2.0);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        // Opening reads what the start shows, not the whole file: the cost must not grow with
        // the registry. Bounds: 2 at 100,000 keys, 3 at 1,000,000.
        benchmark::RegisterBenchmark(
            ("BM_ProcessStartUpLargeRegistryDeepLastKey/" + platform).c_str(),
            [platform](benchmark::State& state) {
                ProcessStartUp(state, LargeRegistryFile(), platform, 2.0);
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(
            ("BM_ProcessStartUpMillionKeyRegistryDeepLastKey/" + platform).c_str(),
            [platform](benchmark::State& state) {
                ProcessStartUp(state, MillionKeyRegistryFile(), platform, 3.0);
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(
            ("BM_FindNextGrowthMiB_100kKeys_vs_128MiB/" + platform).c_str(),
            [platform](benchmark::State& state) {
                FindNextGrowth(state, LargeRegistryFile(), platform);
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_FindNextGrowthMiB_1MKeys_vs_128MiB/" + platform).c_str(),
                                     [platform](benchmark::State& state) {
                                         FindNextGrowth(state, MillionKeyRegistryFile(), platform);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterProcessFigures();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
