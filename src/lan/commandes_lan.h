// The host commands of team sharing, registered on the command table.
#pragma once

#include "commun/table_commandes.h"
#include "lan/service_lan.h"

#include <memory>

namespace kalvor::lan {

void enregistrerCommandesLan(TableCommandes &table,
                             std::shared_ptr<ServiceLan> service);

} // namespace kalvor::lan
