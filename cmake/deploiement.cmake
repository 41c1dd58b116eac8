# Reads the deployment file (the maker's addresses, update keys and names)
# and writes the header the host compiles against. One file decides every
# deployment value; nothing at run time can change them.
# KALVOR_DEPLOIEMENT is declared before the project (the version comes
# from it).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${KALVOR_DEPLOIEMENT})
file(READ ${KALVOR_DEPLOIEMENT} DEPLOIEMENT_JSON)

# Values go into C++ string literals: refuse anything that would need
# escaping rather than escape it.
function(kalvor_texte_deploiement sortie)
  string(JSON valeur ERROR_VARIABLE erreur GET "${DEPLOIEMENT_JSON}" ${ARGN})
  if(erreur)
    message(FATAL_ERROR "Déploiement ${KALVOR_DEPLOIEMENT} : ${erreur}")
  endif()
  if(NOT valeur MATCHES "^[^\"\\\\\n]*$")
    message(FATAL_ERROR
      "Déploiement ${KALVOR_DEPLOIEMENT} : valeur refusée pour ${ARGN}")
  endif()
  set(${sortie} "${valeur}" PARENT_SCOPE)
endfunction()

# A JSON array of texts as the body of a C++ initializer list; its length
# in <sortie>_N.
function(kalvor_liste_deploiement sortie)
  string(JSON n ERROR_VARIABLE erreur LENGTH "${DEPLOIEMENT_JSON}" ${ARGN})
  if(erreur OR n EQUAL 0)
    message(FATAL_ERROR
      "Déploiement ${KALVOR_DEPLOIEMENT} : liste ${ARGN} absente ou vide")
  endif()
  math(EXPR dernier "${n} - 1")
  set(corps "")
  set(elements "")
  foreach(i RANGE ${dernier})
    kalvor_texte_deploiement(element ${ARGN} ${i})
    string(APPEND corps "    \"${element}\",\n")
    list(APPEND elements "${element}")
  endforeach()
  set(${sortie} "${corps}" PARENT_SCOPE)
  set(${sortie}_N ${n} PARENT_SCOPE)
  set(${sortie}_LISTE "${elements}" PARENT_SCOPE)
endfunction()

kalvor_texte_deploiement(D_IDENTIFIANT application identifiant)
kalvor_texte_deploiement(D_VERSION application version)
kalvor_texte_deploiement(D_HOTE_SITE_PRINCIPAL site hotePrincipal)
kalvor_texte_deploiement(D_HOTE_SITE_NU site hoteNu)
kalvor_texte_deploiement(D_PREFIXE_WHATSAPP prefixeWhatsapp)
kalvor_texte_deploiement(D_SERVEUR_MAJ maj serveur)
kalvor_texte_deploiement(D_AUTORITE maj autoriteCertification)
kalvor_texte_deploiement(D_PORT portNavigateur)
kalvor_liste_deploiement(D_CHEMINS maj cheminsManifeste)
kalvor_liste_deploiement(D_HOTES_MAJ maj hotesAutorises)

# A folder, an icon and a storage name are made from the identifier.
if(NOT D_IDENTIFIANT MATCHES "^[a-z0-9]+(\\.[a-z0-9]+)+$")
  message(FATAL_ERROR
    "Déploiement : application.identifiant invalide (${D_IDENTIFIANT})")
endif()
if(NOT D_PORT MATCHES "^[1-9][0-9]*$" OR D_PORT GREATER 65535)
  message(FATAL_ERROR "Déploiement : portNavigateur invalide (${D_PORT})")
endif()
if(NOT D_PREFIXE_WHATSAPP MATCHES "^https://[^/]+/")
  message(FATAL_ERROR "Déploiement : prefixeWhatsapp doit être en https")
endif()
# The page asks the server it is given; the host accepts only the listed
# names: both must agree or every check would be refused.
if(NOT D_SERVEUR_MAJ MATCHES "^https://([^/]+)$")
  message(FATAL_ERROR "Déploiement : maj.serveur doit être https://hôte")
endif()
set(D_HOTE_SERVEUR ${CMAKE_MATCH_1})
if(NOT D_HOTE_SERVEUR IN_LIST D_HOTES_MAJ_LISTE)
  message(FATAL_ERROR
    "Déploiement : ${D_HOTE_SERVEUR} absent de maj.hotesAutorises")
endif()
foreach(hote IN LISTS D_HOTES_MAJ_LISTE)
  if(NOT hote MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "Déploiement : hôte de mise à jour invalide ${hote}")
  endif()
endforeach()
foreach(chemin IN LISTS D_CHEMINS_LISTE)
  if(NOT chemin MATCHES "^/")
    message(FATAL_ERROR "Déploiement : chemin de manifeste invalide ${chemin}")
  endif()
endforeach()

# A test deployment's authority file is relative to its build folder.
if(D_AUTORITE AND NOT IS_ABSOLUTE "${D_AUTORITE}")
  set(D_AUTORITE ${CMAKE_BINARY_DIR}/${D_AUTORITE})
endif()

# Origins the page may fetch from: the site and the update server.
set(D_ORIGINES "")
foreach(hote ${D_HOTE_SITE_PRINCIPAL} ${D_HOTE_SITE_NU} ${D_HOTES_MAJ_LISTE})
  list(APPEND D_ORIGINES "https://${hote}")
endforeach()
list(REMOVE_DUPLICATES D_ORIGINES)
list(LENGTH D_ORIGINES D_ORIGINES_N)
set(D_ORIGINES_CORPS "")
foreach(origine IN LISTS D_ORIGINES)
  string(APPEND D_ORIGINES_CORPS "    \"${origine}\",\n")
endforeach()

set(KALVOR_DOSSIER_GENERE ${CMAKE_BINARY_DIR}/genere)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deploiement.h.in
               ${KALVOR_DOSSIER_GENERE}/main/deploiement.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/application.h.in
               ${KALVOR_DOSSIER_GENERE}/commun/application.h @ONLY)
