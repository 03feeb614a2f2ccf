/*
 * Keeps the controller's event ids with their log descriptions in one fixed table of 42 entries,
 * and answers lookups by linear search over it. An id the table lacks still gets a loggable
 * description. The limit-event mapping uses its own short list rather than the table.
 */
#include "goniometer/controller_events.hpp"

#include <array>

namespace q58::goniometer {

namespace {

// Each id appears once; a lookup returns the first match, so a duplicate entry would never be
// reached.
constexpr std::array<ControllerEvent, 42> kEvents{{
    {"log01", "Start systemu, inicjalizacja enkodera"},
    {"log02", "Potwierdzenie zakończenia setupu"},
    {"log03", "Udana inicjalizacja silnika M"},
    {"log04", "Udana inicjalizacja silnika N"},
    {"log05", "Udana inicjalizacja silnika L"},
    {"log06", "Nieudana inicjalizacja silnika M"},
    {"log07", "Nieudana inicjalizacja silnika N"},
    {"log08", "Nieudana inicjalizacja silnika L"},
    {"log09", "Odczytanie preferencji silnika M"},
    {"log10", "Odczytanie preferencji silnika N"},
    {"log11", "Odczytanie preferencji silnika L"},
    {"log12", "Przekroczenie MIN zakresu silnika M"},
    {"log13", "Przekroczenie MIN zakresu silnika N"},
    {"log14", "Przekroczenie MIN zakresu silnika L"},
    {"log15", "Przekroczenie MAX zakresu silnika M"},
    {"log16", "Przekroczenie MAX zakresu silnika N"},
    {"log17", "Przekroczenie MAX zakresu silnika L"},
    {"log18", "Awaryjne zatrzymanie silnika M"},
    {"log19", "Awaryjne zatrzymanie silnika N"},
    {"log20", "Awaryjne zatrzymanie silnika L"},
    {"log21", "Zatrzymanie awaryjne wszystkich silników"},
    {"log22", "Aktywacja przycisku bezpieczeństwa gł."},
    {"log23", "Aktywacja przycisku bezpieczeństwa dodatk."},
    {"log24", "Aktywacja krańcówki nr 1"},
    {"log25", "Aktywacja krańcówki nr 2"},
    {"log26", "Alarm bezpieczeństwa silnika M"},
    {"log27", "Alarm bezpieczeństwa silnika N"},
    {"log28", "Alarm bezpieczeństwa silnika L"},
    {"log29", "Zatrzymanie alarmowe potwierdzone"},
    {"log30", "System odblokowany"},
    {"log31", "Próba odblokowania już odblokowanego"},
    {"log32", "Reset ESP32"},
    {"log33", "Rozjazd silnika M z enkoderem"},
    {"log34", "Zmiana offsetu enkodera"},
    {"log35", "Rozpoczęcie testu SWEEP"},
    {"log36", "Komenda awaryjna STOP"},
    {"log37", "Zakończenie bazowania silnika L"},
    {"log38", "Początek bazowania silnika M"},
    {"log39", "Zakończenie bazowania silnika M"},
    {"log40", "Nowy punkt zero silnika M"},
    {"log41", "Nowy punkt zero silnika N"},
    {"log42", "Nowy punkt zero silnika L"},
}};

}  // namespace

std::span<const ControllerEvent> controller_events() { return kEvents; }

std::optional<std::string_view> event_description(std::string_view id) {
    for (const auto& e : kEvents) {
        // The view points into the static table, so it stays valid for the whole program.
        if (e.id == id) return e.description;
    }
    return std::nullopt;
}

std::string describe_event(std::string_view id) {
    if (auto d = event_description(id)) return std::string(*d);
    // An unknown id is still logged, with the id itself, instead of being dropped.
    return "Nieznany log: " + std::string(id);
}

// "System odblokowany", and the controller's answer that it was not latched at all.
bool is_unlock_event(std::string_view id) { return id == "log30" || id == "log31"; }

int limit_event_axis(std::string_view id) {
    static constexpr std::string_view kLimitEvents[] = {"log12", "log13", "log14", "log15", "log16", "log17"};
    // The six ids run minimum γ, Z, C and then maximum γ, Z, C, so i % 3 gives the axis; log16 is
    // at i = 4, which gives axis 1 (Z).
    for (int i = 0; i < 6; ++i) {
        if (id == kLimitEvents[i]) return i % 3;
    }
    return -1;
}

}  // namespace q58::goniometer
