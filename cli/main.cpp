// trnetcfg-cli: search, configure and load firmware from a shell, with the
// communication layer and the field rules of the tool's dialog.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "rules/display_text.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "comm/firmware_batch.h"
#include "cli/console.h"
#include "plan/audit_log.h"

namespace {

// A MAC address as the list shows it or with colons.
struct MacValidator : CLI::Validator {
    MacValidator()
    {
        name_ = "MAC";
        func_ = [](const std::string &text) {
            uint8_t mac[6];
            return parse_mac(text, mac)
                       ? std::string()
                       : tr_format("to nie jest adres MAC taki jak 02-54-52-00-00-01: %s", text);
        };
    }
};

// A file or a code given as "" is a slip (an unset shell variable), never
// a choice: "--new-password-file """ must not pass for no option at all.
struct NonEmptyValidator : CLI::Validator {
    NonEmptyValidator()
    {
        name_ = "NONEMPTY";
        func_ = [](const std::string &text) {
            return text.empty() ? tr("wartość jest pusta") : std::string();
        };
    }
};

// Whether everything written to standard output reached it: a full disk, a
// closed pipe or descriptor is a failure, never success.
bool output_written()
{
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout) && std::cout.good())
        return true;
    std::fprintf(stderr, "%s\n",
                 tr_format("trnetcfg-cli: standardowe wyjście: %s",
                           err != 0 ? std::string(std::strerror(err)) : tr("zapis nie powiódł się"))
                     .c_str());
    return false;
}

int run(int argc, char **argv);

}  // namespace

int main(int argc, char **argv)
{
    prepare_process();
    audit_set_program("trnetcfg-cli");
    int status;
    try {
        status = run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "trnetcfg-cli: %s\n", terminal_safe(error.what()).c_str());
        status = EXIT_FAILED;
    } catch (...) {
        std::fprintf(stderr, "%s\n", tr("trnetcfg-cli: nieoczekiwany błąd").c_str());
        status = EXIT_FAILED;
    }
    if (!output_written() && status == EXIT_DONE)
        status = EXIT_FAILED;
    return status;
}

namespace {

void add_search_options(CLI::App *command, SearchParameters *search)
{
    search->rounds = 4;
    search->listen = 500;
    command->add_option("--rounds", search->rounds,
                        tr("rundy wyszukiwania, w każdej jedno zapytanie każdej generacji"))
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    command->add_option("--listen", search->listen, tr("milisekundy nasłuchu w każdej rundzie"))
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
}

CLI::Option *add_words(CLI::App *command, const std::string &name, const std::vector<std::string> &words,
                       std::string *word, const std::string &help)
{
    return command->add_option(name, *word, help)->check(CLI::IsMember(words));
}

// The parser's own words in the language in use: its headings. The kinds
// of values (TEXT, INT) stay as they are, like the option names.
void translate_help(CLI::App *app)
{
    const std::shared_ptr<CLI::FormatterBase> formatter = app->get_formatter();
    formatter->label("Usage", tr("Użycie"));
    formatter->label("OPTIONS", tr("OPCJE"));
    formatter->label("SUBCOMMAND", tr("POLECENIE"));
    formatter->label("Positionals", tr("Argumenty"));
    formatter->label("REQUIRED", tr("WYMAGANE"));
    formatter->label("Excludes", tr("Wyklucza"));
    // Every option added from here on is listed under this heading.
    app->option_defaults()->group(tr("Opcje"));
    app->set_help_flag("-h,--help", tr("wypisz tę pomoc i zakończ"));
    // The parser describes an error in English: said again in the language in use.
    app->failure_message([](const CLI::App *, const CLI::Error &error) {
        return tr_format("%s\nWięcej informacji: --help", parser_error_text(error.what())) + "\n";
    });
}

int run(int argc, char **argv)
{
    prepare_console();
    std::vector<std::string> arguments = utf8_arguments(argc, argv);
    // Before the first text: the help is made of them.
    use_language(chosen_language(language_option(arguments)), false);

    CLI::App app{tr("Wyszukuje, konfiguruje i ładuje firmware do urządzeń Ethernet producenta\n"
                    "obu generacji, tak jak okno trnetcfg, z wiersza poleceń."),
                 "trnetcfg-cli"};
    translate_help(&app);
    app.set_version_flag("--version",
                         "trnetcfg-cli " + std::to_string(VERSION_MAJOR) + "." +
                             std::to_string(VERSION_MINOR) + "." + std::to_string(VERSION_PATCH),
                         tr("wypisz wersję programu i zakończ"));
    app.require_subcommand(1, 1);
    // Anywhere on the line, before or after the command.
    app.fallthrough();
    std::string language;
    app.add_option("--lang", language, tr("język komunikatów: pl (domyślnie) lub en"))
        ->check(CLI::IsMember({"pl", "en"}));
    app.footer(tr("Kod wyjścia: 0 wykonano, 1 operacja na urządzeniu nie powiodła się, 2 błąd "
                  "wywołania lub odrzucona opcja.\nHasła są czytane z plików (--password-file F, "
                  "'-' dla standardowego wejścia) lub\npobierane bez echa na terminalu; nigdy nie "
                  "są opcjami.\nJęzyk: --lang lub zmienna TRNETCFG_LANG (pl, en); domyślnie polski."));

    SearchParameters search;
    bool json = false;
    bool verbose = false;
    auto *search_command = app.add_subcommand("search", tr("znajdź wszystkie urządzenia segmentu"));
    add_search_options(search_command, &search);
    search_command->add_flag(
        "--json", json, tr("jedna tablica JSON obiektów, po jednym na urządzenie, zamiast tabeli"));
    search_command->add_flag(
        "--verbose", verbose,
        tr("wypisz na standardowe wyjście błędów interfejsy, na których szukano"));

    std::string mac_text, firmware_path, password_file, apply_path;
    std::vector<std::string> firmware_rest;  // more MACs, then the file
    unsigned parallel = FIRMWARE_PARALLEL_DEFAULT;
    auto *firmware_command = app.add_subcommand(
        "firmware", tr("załaduj plik firmware do urządzenia o tym adresie MAC albo do kilku"));
    firmware_command->add_option("MAC", mac_text, tr("adres MAC urządzenia"))
        ->required()
        ->type_name("MAC")
        ->check(MacValidator());
    firmware_command
        ->add_option("FILE", firmware_rest,
                     tr("adresy MAC kolejnych urządzeń, potem plik firmware (*.fw)"))
        ->required()
        ->type_name("[MAC...] FILE")
        ->check(NonEmptyValidator());
    firmware_command
        ->add_option("--password-file", password_file,
                     tr("hasło: pierwszy wiersz pliku, '-' dla standardowego wejścia; przy kilku "
                        "urządzeniach hasło każdego chronionego"))
        ->check(NonEmptyValidator());
    firmware_command
        ->add_option("--parallel", parallel, tr("przy kilku urządzeniach: do ilu naraz ładować"))
        ->check(CLI::Range(1u, FIRMWARE_PARALLEL_MOST))
        ->capture_default_str();
    firmware_command->add_flag("--json", json,
                               tr("raport jako jeden obiekt JSON z wpisem dla każdego urządzenia"));
    add_search_options(firmware_command, &search);
    firmware_command->footer(
        tr("Jedno urządzenie: pasek postępu na terminalu, w przeciwnym razie jeden procent\n"
           "w wierszu. Kilka: wiersz na urządzenie na terminalu, w przeciwnym razie wiersz\n"
           "na urządzenie po jego zakończeniu; potem podsumowanie. Ctrl-C przerywa każde\n"
           "ładowanie między dwoma blokami (błąd 995)."));

    SettingsChange change;
    std::string address_mode, ethernet, restrict_ip, receiver;
    std::vector<std::string> inputs, input_modes;
    std::string port1, port2;
    auto *set_command = app.add_subcommand(
        "set", tr("zmień ustawienia urządzenia o tym adresie MAC; zmienia się tylko to, co podano"));
    set_command->add_option("MAC", mac_text, tr("adres MAC urządzenia"))
        ->required()
        ->type_name("MAC")
        ->check(MacValidator());
    set_command->add_option("--name", change.name, tr("nazwa urządzenia"));
    set_command->add_flag("--truncate", change.truncate_name,
                          tr("utnij nazwę dłuższą, niż urządzenie przechowuje (16 bajtów w "
                             "pierwszej generacji, 255 w drugiej), zamiast ją odrzucić"));
    add_words(set_command, "--address-mode", ADDRESS_MODE_WORDS, &address_mode,
              tr("skąd urządzenie ma adres: static, bootp lub dhcp"));
    set_command->add_option("--ip", change.ip, tr("adres IP (A.B.C.D)"));
    set_command->add_option("--mask", change.mask, tr("maska podsieci"));
    set_command->add_option("--gateway", change.gateway, tr("domyślna brama"));
    set_command->add_option("--restrict", change.restrict_ip,
                            tr("jedyny adres, z którym urządzenie się komunikuje, lub none"));
    add_words(set_command, "--ethernet", ETHERNET_WORDS, &ethernet,
              tr("tryb łącza: auto, 10-half, 10-full, 100-half lub 100-full"));
    set_command
        ->add_option("--password-file", change.password_file,
                     tr("aktualne hasło urządzenia: pierwszy wiersz pliku, '-' dla "
                        "standardowego wejścia"))
        ->check(NonEmptyValidator());
    auto *new_password = set_command->add_option(
        "--new-password-file", change.new_password_file,
        tr("nowe hasło: pierwszy wiersz pliku ('-': standardowe wejście, na terminalu "
           "pytanie dwukrotne)"));
    new_password->check(NonEmptyValidator());
    set_command->add_flag("--remove-password", change.remove_password, tr("usuń hasło"))
        ->excludes(new_password);
    set_command->add_option("--modbus", change.modbus, tr("adres MODBUS (modele 615, 616)"))
        ->check(NonEmptyValidator());
    set_command
        ->add_option("--port1", port1, tr("kod typu portu szeregowego 1 (modele 615, 616)"))
        ->check(NonEmptyValidator());
    set_command
        ->add_option("--port2", port2, tr("kod typu portu szeregowego 2 (modele 615, 616)"))
        ->check(NonEmptyValidator());
    set_command->add_option("--input", inputs,
                            tr("nazwa i kod trybu wejścia N (model 615): N:NAZWA[:TRYB]; "
                               "można powtarzać"))
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(NonEmptyValidator());
    set_command->add_option("--input-mode", input_modes,
                            tr("kod trybu wejścia N (model 615): N:TRYB; można powtarzać"))
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(NonEmptyValidator());
    set_command
        ->add_option("--receiver", change.receiver,
                     tr("odbiorca danych P710 (model 616): IP:PORT lub none"))
        ->check(NonEmptyValidator());
    add_search_options(set_command, &search);

    auto *apply_command = app.add_subcommand(
        "apply", tr("zmień ustawienia wielu urządzeń z pliku JSON, po jednym wyszukiwaniu"));
    apply_command->add_option("FILE", apply_path,
                              tr("tablica JSON {\"mac\": ..., opcja: wartość, ...}, opcje "
                                 "polecenia set bez myślników"))
        ->required()
        ->check(NonEmptyValidator());
    apply_command
        ->add_option("--password-file", password_file,
                     tr("hasło każdego chronionego urządzenia, którego wpis nie ma password_file"))
        ->check(NonEmptyValidator());
    apply_command->add_flag("--json", json, tr("raport jako jedna tablica JSON"));
    bool dry_run = false;
    apply_command->add_flag("--dry-run", dry_run,
                            tr("powiedz dla każdego urządzenia, co by się zmieniło (pole: teraz → "
                               "nowe); nic nie wysyłaj"));
    add_search_options(apply_command, &search);
    apply_command->footer(tr("Zapisywane są tylko urządzenia, których ustawienia różnią się od pliku;\npozostałe są "
                             "zgłaszane jako bez zmian."));

    std::vector<std::string> mac_texts;
    std::string output_path;
    auto *export_command = app.add_subcommand(
        "export", tr("zapisz ustawienia urządzeń jako plik apply, po jednym wyszukiwaniu"));
    export_command
        ->add_option("MAC", mac_texts, tr("adresy MAC urządzeń; bez nich wszystkie urządzenia"))
        ->type_name("MAC")
        ->check(MacValidator());
    export_command
        ->add_option("-o,--output", output_path,
                     tr("plik do zapisania (w całości albo wcale); bez niego standardowe wyjście"))
        ->check(NonEmptyValidator());
    add_search_options(export_command, &search);
    export_command->footer(tr("Żadne hasło nie jest zapisywane."));

    AddressOptions address;
    auto *address_command = app.add_subcommand(
        "address", tr("nadaj urządzeniom kolejne adresy statyczne, w podanej kolejności"));
    address_command->add_option("MAC", mac_texts, tr("adresy MAC urządzeń"))
        ->required()
        ->type_name("MAC")
        ->check(MacValidator());
    address_command->add_option("--first", address.first, tr("adres pierwszego urządzenia"))
        ->required()
        ->type_name("A.B.C.D");
    address_command->add_option("--step", address.step, tr("o ile rośnie każdy kolejny adres"))
        ->check(CLI::Range(1u, 16777216u))
        ->capture_default_str();
    address_command->add_option("--mask", address.mask,
                                tr("maska podsieci dla każdego urządzenia; bez niej każde zachowuje "
                                   "swoją"));
    address_command->add_option("--gateway", address.gateway,
                                tr("domyślna brama dla każdego urządzenia"));
    address_command->add_flag("--dry-run", address.dry_run,
                              tr("powiedz dla każdego urządzenia, co by się zmieniło; nic nie wysyłaj"));
    address_command
        ->add_option("--password-file", password_file,
                     tr("hasło każdego chronionego urządzenia: pierwszy wiersz pliku, '-' dla "
                        "standardowego wejścia"))
        ->check(NonEmptyValidator());
    address_command->add_flag("--json", json, tr("raport jako jeden obiekt JSON"));
    add_search_options(address_command, &search);
    address_command->footer(
        tr("Zanim cokolwiek zostanie wysłane, zestaw jest odrzucany (kod 2), gdy któryś adres\n"
           "jest adresem sieci lub rozgłoszeniowym swojej podsieci, leży poza podsiecią\n"
           "pierwszego adresu albo ma go urządzenie z listy, którego adres się nie zmienia."));

    std::string since;
    auto *log_command = app.add_subcommand(
        "log", tr("pokaż dziennik zmian: każdy zapis ustawień i każde ładowanie firmware obu programów"));
    log_command->add_option("--since", since,
                            tr("tylko to, co zaszło od tej daty lub chwili UTC (2026-12-31, "
                               "2026-12-31T20:15)"));
    log_command->add_flag("--json", json, tr("jedna tablica JSON wierszy dziennika"));

    for (CLI::App *command : {search_command, firmware_command, set_command, apply_command,
                              export_command, address_command, log_command})
        command->group(tr("Polecenia"));

    std::vector<char *> argument_pointers;
    for (std::string &argument : arguments)
        argument_pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argument_pointers.size()), argument_pointers.data());
    } catch (const CLI::ParseError &error) {
        // The parser's messages quote the arguments: filtered line by line
        // like every text of a file or the command line.
        std::ostringstream message;
        const int code = app.exit(error, std::cout, message);
        std::istringstream lines(message.str());
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "%s\n", terminal_safe(line).c_str());
        return code == 0 ? EXIT_DONE : EXIT_REFUSED;
    }

    uint8_t mac[6] = {};
    parse_mac(mac_text, mac);
    if (*search_command)
        return run_search(search, json, verbose);
    if (*firmware_command) {
        firmware_path = firmware_rest.back();
        firmware_rest.pop_back();
        if (firmware_rest.empty() && !json)
            return run_firmware(search, mac, firmware_path, password_file);
        std::vector<std::string> macs{mac_text};
        for (const std::string &text : firmware_rest) {
            uint8_t more[6];
            if (!parse_mac(text, more)) {
                std::fprintf(stderr, "MAC: %s\n",
                             tr_format("to nie jest adres MAC taki jak 02-54-52-00-00-01: %s",
                                       terminal_safe(text))
                                 .c_str());
                return EXIT_REFUSED;
            }
            for (const std::string &named : macs) {
                uint8_t earlier[6];
                parse_mac(named, earlier);
                if (std::memcmp(earlier, more, 6) == 0) {
                    std::fprintf(stderr, "MAC: %s\n",
                                 tr_format("%s podano dwa razy", mac_string(more)).c_str());
                    return EXIT_REFUSED;
                }
            }
            macs.push_back(text);
        }
        return run_firmware_batch(search, macs, firmware_path, password_file, parallel, json);
    }
    if (*apply_command)
        return run_apply(search, apply_path, password_file, json, dry_run);
    if (*export_command)
        return run_export(search, mac_texts, output_path);
    if (*address_command)
        return run_address(search, address, mac_texts, password_file, json);
    if (*log_command)
        return run_log(since, json);

    std::string error;
    if (!address_mode.empty())
        change.address_mode = static_cast<int>(
            std::find(ADDRESS_MODE_WORDS.begin(), ADDRESS_MODE_WORDS.end(), address_mode) -
            ADDRESS_MODE_WORDS.begin());
    if (!ethernet.empty())
        change.ethernet_index = static_cast<int>(
            std::find(ETHERNET_WORDS.begin(), ETHERNET_WORDS.end(), ethernet) -
            ETHERNET_WORDS.begin());
    bool good = true;
    int code = 0;
    if (!port1.empty()) {
        good = good && parse_code(port1, &code, &error);
        change.port1 = code;
    }
    if (good && !port2.empty()) {
        good = parse_code(port2, &code, &error);
        change.port2 = code;
    }
    for (const std::string &text : inputs) {
        InputChange input;
        good = good && parse_input(text, &input, &error);
        change.inputs.push_back(input);
    }
    for (const std::string &text : input_modes) {
        InputChange input;
        good = good && parse_input_mode(text, &input, &error);
        change.inputs.push_back(input);
    }
    if (!good) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return EXIT_REFUSED;
    }
    return run_set(search, mac, change);
}

}  // namespace
