#pragma once
// The main window's application object. This shell opens the titled main window; the
// panels, the tick and the drivers are built on it.
#include <QMainWindow>
#include <QObject>
#include <memory>
#include <string>

namespace q58::app {

class App : public QObject {
    Q_OBJECT
public:
    explicit App(std::string main_path);
    ~App() override;

    QMainWindow* root() const { return root_.get(); }
    const std::string& main_path() const { return main_path_; }

    void build_app();
    void finish_loading();
    void close_app();

private:
    std::string main_path_;
    std::unique_ptr<QMainWindow> root_;
};

}  // namespace q58::app
