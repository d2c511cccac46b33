#pragma once
// File permissions as an ordinary user meets them, also in a test run as root, whose overrides of
// them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) would make a read-only folder writable.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

// Takes root's overrides from the calling thread (only: capabilities are per thread) while it lives.
class UserPermissions {
public:
    UserPermissions() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~UserPermissions() {
        if (m_lowered) ::syscall(SYS_capset, &m_header, m_saved);
    }
    UserPermissions(const UserPermissions&) = delete;
    UserPermissions& operator=(const UserPermissions&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// For a child between fork and exec: the program it becomes, and every process that starts, never
// gets the overrides. Only async-signal-safe calls. Without them already (not root) it changes nothing.
inline void dropPermissionOverridesForGood() {
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

} // namespace testing_support
