#pragma once
// What the referee's judges share: the list of violations (a file's many wrong points said a few
// at a time), number texts, and the tolerance of a value against the truth.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace q58::fault_campaign {

inline std::string fixed(double v, int decimals = 2) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(decimals);
    o << v;
    return o.str();
}

// Violations in words; of one kind (a file's points) only the first few are said, then a count.
class Violations {
public:
    explicit Violations(std::vector<std::string>& out) : out_(out) {}
    ~Violations() {
        for (const auto& [kind, n] : counts_)
            if (n > kShown) out_.push_back("... and " + std::to_string(n - kShown) + " more " + kind);
    }
    Violations(const Violations&) = delete;
    Violations& operator=(const Violations&) = delete;
    void add(const std::string& text) { out_.push_back(text); }
    // One of many of a kind (e.g. "points of 002.x.ies off").
    void add(const std::string& kind, const std::string& text) {
        if (++counts_[kind] <= kShown) out_.push_back(text);
    }
    std::size_t size() const { return out_.size(); }

private:
    static constexpr int kShown = 3;
    std::vector<std::string>& out_;
    std::map<std::string, int> counts_;
};

// A value within `share` of the truth, and within `dark` in absolute terms where it is dim.
inline bool within(double got, double truth, double share, double dark) {
    return std::fabs(got - truth) <= share * std::fabs(truth) + dark;
}

}  // namespace q58::fault_campaign
