#pragma once
// The main window's application object. This shell opens the titled main window; the
// panels, the tick and the drivers are built on it.
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "foundations/ui/splash_screen.hpp"

namespace q58::app {

class App : public QObject {
    Q_OBJECT
public:
    explicit App(std::string main_path);
    ~App() override;

    QMainWindow* root() const { return root_.get(); }
    q58::foundations::ui::SplashScreen* splash() const { return splash_; }
    const std::string& main_path() const { return main_path_; }

    void build_app();
    void finish_loading();
    void close_app();

private:
    std::string main_path_;
    std::unique_ptr<QMainWindow> root_;
    QPointer<q58::foundations::ui::SplashScreen> splash_;
};

}  // namespace q58::app
