// The invoice book (examples/invoice) run headless: a new invoice is numbered, written to the
// register, shown on the form and counted in its month; a payment clears what is owed; the
// searches extract a customer's and the unpaid invoices; an invoice prints into a file; a
// new customer can be invoiced; what is refused writes nothing; a saved book starts again
// as it was saved; help and the Options dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples_e2e/example_fixture.h"

namespace quire {
namespace {

using test::dump;
using test::ExampleApp;
using test::row_of;
using test::shows;
using test::Snapshot;

class InvoiceBook : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(app_.built().status, 0) << app_.built().err; }
  // The last snapshot of a run (the keys should end with {SNAP} or leave the screen to show).
  Snapshot last(const std::string& keys) {
    auto shots = app_.run(keys);
    return shots.empty() ? Snapshot{} : shots.back();
  }
  ExampleApp app_{"invoice/invoice.toml", "INVOICE"};
};

// The rows of the totals screen (/ Totals) of a month, 1 to 12, and of the year.
std::string month_row(const Snapshot& s, int month) { return row_of(s, 7 + month); }
std::string year_row(const Snapshot& s) { return row_of(s, 21); }

TEST_F(InvoiceBook, NewInvoiceIsNumberedWrittenShownAndCounted) {
  auto shots = app_.run("/INdelta~15-Dec-26~New door~400~{SNAP}/T{SNAP}/IL{END}{DOWN}{SNAP}");
  ASSERT_EQ(shots.size(), 4u);
  const Snapshot& form = shots[0];
  EXPECT_EQ(row_of(form, 4), "1   I N V O I C E                                 Invoice no.        1019     \u25ba") << dump(form);
  EXPECT_EQ(row_of(form, 6), "3   Your Business Name                                   Date 15-Dec-2026     \u25bc") << dump(form);
  // Delta's terms are 30 days.
  EXPECT_EQ(row_of(form, 7), "4   1 Your Street                                         Due 14-Jan-2027     ?") << dump(form);
  EXPECT_EQ(row_of(form, 10), "7   Bill to:      Delta Print Shop") << dump(form);
  EXPECT_EQ(row_of(form, 11), "8                 5 Foundry Yard") << dump(form);
  EXPECT_EQ(row_of(form, 16), "13  New door                                                      $400.00") << dump(form);
  EXPECT_EQ(row_of(form, 20), "17                                                        VAT      $80.00") << dump(form);
  EXPECT_EQ(row_of(form, 21), "18                                                  Total due     $480.00") << dump(form);
  EXPECT_EQ(row_of(form, 23), "20  Please pay within 30 days. Thank you for your business.") << dump(form);

  const Snapshot& totals = shots[1];
  EXPECT_EQ(month_row(totals, 12), "16  Dec              400.00           80.00          480.00          480.00") << dump(totals);
  EXPECT_EQ(month_row(totals, 11), "15  Nov            3,790.00          758.00        4,548.00        4,548.00") << dump(totals);
  EXPECT_EQ(year_row(totals), "18  Year          22,685.00        4,537.00       27,222.00        7,626.00") << dump(totals);
  EXPECT_EQ(row_of(totals, 23), "20  Invoices this year                                   19") << dump(totals);

  const Snapshot& reg = shots[2];
  EXPECT_EQ(row_of(reg, 23), "23  1019 15-Dec DELTA    New door           400.00   80.00    480.00") << dump(reg);
}

TEST_F(InvoiceBook, PaymentClearsWhatIsOwed) {
  auto shots = app_.run("/IP1016~01-Dec-26~{SNAP}/T{SNAP}/IL{SNAP}");
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(row_of(shots[0], 23), "20  Paid on 1 Dec. Thank you.") << dump(shots[0]);
  EXPECT_EQ(month_row(shots[1], 10), "14  Oct              870.00          174.00        1,044.00            0.00") << dump(shots[1]);
  EXPECT_EQ(year_row(shots[1]), "18  Year          22,285.00        4,457.00       26,742.00        6,102.00") << dump(shots[1]);
  EXPECT_EQ(row_of(shots[2], 4), "1   INVOICES             Your Business Name           Owed  6,102.00          \u25ba") << dump(shots[2]);
  EXPECT_EQ(row_of(shots[2], 23), "20  1016 13-Oct FOX      Awning frame       870.00  174.00  1,044.00 01-Dec") << dump(shots[2]);
}

// The list's record rows (screen rows 9 and below) that hold an invoice.
std::vector<std::string> listed(const Snapshot& s) {
  std::vector<std::string> out;
  for (int r = 9; r < 24; ++r) {
    std::string row = row_of(s, r);
    if (row.size() > 4 && row.substr(4).find_first_not_of(' ') != std::string::npos) out.push_back(row.substr(4));
  }
  return out;
}

TEST_F(InvoiceBook, SearchesListACustomersAndTheUnpaidInvoices) {
  auto shots = app_.run("/SCfox~{SNAP}/SU{SNAP}/IP1012~~/SU{SNAP}/SC~{SNAP}");
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(listed(shots[0]), (std::vector<std::string>{
                                  "1004 23-Feb FOX      Garden benches          2,520.00  05-Mar",
                                  "1010 10-Jun FOX      New counter top           768.00  20-Jun",
                                  "1016 13-Oct FOX      Awning frame            1,044.00",
                              }))
      << dump(shots[0]);
  EXPECT_EQ(row_of(shots[0], 6), "3   Customer    FOX      Unpaid only (1 yes, 0 no)              0             \u25bc") << dump(shots[0]);
  const std::vector<std::string> unpaid = {
      "1012 21-Jul EVANS    Staging                 1,176.00",
      "1015 29-Sep CLARK    Cabinet doors             378.00",
      "1016 13-Oct FOX      Awning frame            1,044.00",
      "1017 03-Nov ACME     Extra counter           1,380.00",
      "1018 24-Nov EVANS    Shop fit-out            3,168.00",
  };
  EXPECT_EQ(listed(shots[1]), unpaid) << dump(shots[1]);
  // Paid today, 1012 leaves the list of unpaid invoices.
  EXPECT_EQ(listed(shots[2]), std::vector<std::string>(unpaid.begin() + 1, unpaid.end())) << dump(shots[2]);
  // No code: every invoice, fifteen of them on the screen.
  EXPECT_EQ(listed(shots[3]).size(), 15u) << dump(shots[3]);
  EXPECT_EQ(mode_of(shots[3]), "READY");
}

TEST_F(InvoiceBook, PrintInvoiceWritesTheFormIntoAFile) {
  auto shots = app_.run("/PFINV~I1016~{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(test::mode_of(shots[0]), "READY") << dump(shots[0]);
  EXPECT_EQ(test::beeps_of(shots[0]), 0) << dump(shots[0]);
  const std::string printed = app_.dir().read("INV.PRN");
  for (const char* line : {"    I N V O I C E                                 Invoice no.        1016\r\n",
                           "    Bill to:      Fox Street Cafe\r\n", "                  31 Fox Street\r\n",
                           "    Awning frame                                                  $870.00\r\n",
                           "                                                    Total due   $1,044.00\r\n",
                           "    Please pay within 14 days. Thank you for your business.\r\n"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
  EXPECT_EQ(printed.find("$400.00"), std::string::npos);  // only the form: not the register
}

TEST_F(InvoiceBook, NewCustomerCanBeInvoicedAndATakenCodeIsRefused) {
  auto shots = app_.run("/CNgrey~Grey Optics~9 Lens Row~Hillford~21~{SNAP}/CNfox~{SNAP}/INGREY~~Shop sign~250~{SNAP}");
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(row_of(shots[0], 14), "11  GREY   Grey Optics           9 Lens Row        Hillford           21") << dump(shots[0]);
  EXPECT_EQ(test::beeps_of(shots[1]), 1) << dump(shots[1]);
  EXPECT_EQ(row_of(shots[1], 15), "12") << dump(shots[1]);  // nothing added
  const Snapshot& form = shots[2];
  EXPECT_EQ(row_of(form, 10), "7   Bill to:      Grey Optics") << dump(form);
  // Dated today (22 December 2026), due in 21 days.
  EXPECT_EQ(row_of(form, 7), "4   1 Your Street                                         Due 12-Jan-2027     ?") << dump(form);
}

// Answers that cannot make an invoice write nothing: an unknown customer, a date that is not
// one, no amount.
TEST_F(InvoiceBook, RefusedAnswersWriteNothing) {
  for (const char* keys : {"/INnobody~", "/INacme~31-Foo-26~", "/INacme~~Nothing~~", "/IP999~"}) {
    SCOPED_TRACE(keys);
    auto shots = app_.run(std::string(keys) + "{SNAP}/T{SNAP}");
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(test::beeps_of(shots[0]), 1) << dump(shots[0]);
    EXPECT_EQ(row_of(shots[1], 23), "20  Invoices this year                                   18") << dump(shots[1]);
  }
}

TEST_F(InvoiceBook, SavedBookStartsAgainAsSaved) {
  app_.run("/INbaker~~Bread racks~620~/FS~R");
  auto shots = app_.run("/IL{END}{DOWN}{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(row_of(shots[0], 23), "23  1019 22-Dec BAKER    Bread racks        620.00  124.00    744.00") << dump(shots[0]);
}

TEST_F(InvoiceBook, HelpExplainsTheColumnAndOptionsSetTheVatRate) {
  auto shots = app_.run("{HELP}{SNAP}{ESC}/O{EDIT}5O{ESC}/INacme~~Repair~100~{SNAP}");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_TRUE(shows(shots[0], "THE INVOICES")) << dump(shots[0]);
  EXPECT_TRUE(shows(shots[0], "Paid holds the date the money came in")) << dump(shots[0]);
  EXPECT_EQ(row_of(shots[1], 20), "17                                                        VAT       $5.00") << dump(shots[1]);
  EXPECT_EQ(row_of(shots[1], 21), "18                                                  Total due     $105.00") << dump(shots[1]);
}

}  // namespace
}  // namespace quire
