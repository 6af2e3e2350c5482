// User-interface figures, each beside a baseline measured in the same run: the cost per item of
// expanding a key of n subkeys and filling the list with n values at 1,000 and 10,000, and the
// start-up to the first painted frame against a bare window of the same size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <string>

#include "app/editor_session.h"
#include "generate/generate.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/settings.h"
#include "mainwindow/value_list.h"
#include "platform/regload/device_file.h"
#include "registry/root_key.h"
#include "registry/value_type.h"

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

// Notes the first paint of a window or of anything in it. A window covered by its children
// gets no paint event of its own.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget& window) : m_window(&window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            painted = painted || widget == m_window || m_window->isAncestorOf(widget);
        }
        return false;
    }

  private:
    QWidget* m_window;
};

void WaitForPaint(const PaintWatch& watch) {
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
}

double BareWindowSeconds() {
    QElapsedTimer clock;
    clock.start();
    QWidget window;
    window.resize(240, 320);
    PaintWatch watch(window);
    window.show();
    WaitForPaint(watch);
    return clock.nsecsElapsed() / 1e9;
}

// The device screen alone: the shell's own share of the editor's start-up.
double EmptyScreenSeconds() {
    QElapsedTimer clock;
    clock.start();
    platform::ui::DeviceScreen screen;
    PaintWatch watch(screen);
    screen.show();
    WaitForPaint(watch);
    return clock.nsecsElapsed() / 1e9;
}

double EditorSeconds(const registry::RegistryStore& store) {
    QElapsedTimer clock;
    clock.start();
    app::EditorSession session(store);
    PaintWatch watch(session.Screen());
    session.Show();
    WaitForPaint(watch);
    return clock.nsecsElapsed() / 1e9;
}

struct Registry {
    QTemporaryDir folder;
    std::unique_ptr<platform::DeviceRegistry> device;
    std::unique_ptr<registry::RegistryStore> store;

    explicit Registry(platform::Seed seed) {
        auto opened =
            platform::OpenDeviceRegistry((folder.path() + "/device.reg.db").toStdString(), seed);
        device = std::move(opened.registry);
        store = std::make_unique<registry::RegistryStore>(*device);
    }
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
        store.OpenKey(platform::kLocalMachineHandle, subpath, key.Out());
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

void ReportRatio(benchmark::State& state, double measured, double baseline, double bound) {
    state.counters["ratio"] = measured / baseline;
    state.counters["bound"] = bound;
}

void BM_ExpandAndFillPerItem(benchmark::State& state) {
    Application();
    Registry registry(platform::Seed::Empty);
    for (std::uint32_t n : {1000u, 10000u}) {
        tools::GenerateParams params;
        params.wideKeySubkeys = n;
        params.fullKeyValues = n;
        params.keys = n + 12;  // the wide key and its subkeys, the full key, ten more
        params.values = n + 10;
        if (tools::Generate(*registry.device, platform::kLocalMachineHandle,
                            u"\\Bench" + std::u16string(n == 1000 ? u"1k" : u"10k"),
                            params) != platform::ERROR_SUCCESS) {
            state.SkipWithError("cannot generate the registry");
            return;
        }
    }
    app::EditorSession session(*registry.store);
    session.Show();
    mainwindow::KeyTree& tree = *session.Window().Tree();
    mainwindow::ValueList& list = *session.Window().Values();

    auto expandAndFill = [&](std::u16string_view base) {
        mainwindow::KeyNode* wide =
            tree.Navigate(registry::RootKey::HKEY_LOCAL_MACHINE, std::u16string(base) + u"\\Wide");
        wide->setExpanded(false);
        QElapsedTimer clock;
        clock.start();
        tree.Expand(wide);
        list.Fill({registry::RootKey::HKEY_LOCAL_MACHINE, std::u16string(base) + u"\\Full"});
        QApplication::processEvents();
        return clock.nsecsElapsed() / 1e9;
    };

    double small = 0;
    double large = 0;
    for (auto _ : state) {
        small += expandAndFill(u"\\Bench1k") / 1000;
        large += expandAndFill(u"\\Bench10k") / 10000;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["us_per_item_1k"] = small / runs * 1e6;
    state.counters["us_per_item_10k"] = large / runs * 1e6;
    ReportRatio(state, large, small, 1.5);
}
BENCHMARK(BM_ExpandAndFillPerItem)->Unit(benchmark::kMillisecond)->Iterations(5);

void StartUp(benchmark::State& state, const registry::RegistryStore& store, double bound) {
    double bare = 0;
    double shell = 0;
    double editor = 0;
    for (auto _ : state) {
        bare += BareWindowSeconds();
        shell += EmptyScreenSeconds();
        editor += EditorSeconds(store);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / runs * 1e3;
    state.counters["empty_screen_ms"] = shell / runs * 1e3;
    state.counters["editor_ms"] = editor / runs * 1e3;
    ReportRatio(state, editor, bare, bound);
}

void BM_StartUpFactoryRegistry(benchmark::State& state) {
    Application();
    Registry registry(platform::Seed::Factory);
    StartUp(state, *registry.store, 2.0);
}
BENCHMARK(BM_StartUpFactoryRegistry)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartUpLargeRegistryDeepLastKey(benchmark::State& state) {
    Application();
    Registry registry(platform::Seed::Empty);
    tools::GenerateParams params;
    params.keys = 100000;
    params.values = 100000;
    if (tools::Generate(*registry.device, platform::kLocalMachineHandle, u"\\Large", params) !=
        platform::ERROR_SUCCESS) {
        state.SkipWithError("cannot generate the registry");
        return;
    }
    WriteLastKey(*registry.store,
                 u"\\HKEY_LOCAL_MACHINE" + FiveLevelsDown(*registry.store, u"\\Large"));
    StartUp(state, *registry.store, 3.0);
}
BENCHMARK(BM_StartUpLargeRegistryDeepLastKey)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
