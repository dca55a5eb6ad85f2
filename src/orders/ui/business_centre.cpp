#include "orders/ui/business_centre.hpp"

namespace tessaloy {

BusinessCentre::BusinessCentre(MainWindow& window, Program& program) : window_(window), program_(program) {}

}  // namespace tessaloy
