#pragma once
// An application object that keeps an error a handler did not catch (a database that went away, a
// full disk) out of Qt's event handling, which cannot pass exceptions through and would end the
// program: the error goes to `failed`, which tells the user or ends the event loop.
#include <QObject>

#include <exception>
#include <functional>
#include <utility>

namespace runtime {

template <class Base>
class GuardedApplication : public Base {
  public:
    GuardedApplication(int& argc, char** argv, std::function<void(const std::exception&)> failed)
        : Base(argc, argv), m_failed(std::move(failed)) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            m_failed(e);
        }
        return false;
    }

  private:
    std::function<void(const std::exception&)> m_failed;
};

} // namespace runtime
