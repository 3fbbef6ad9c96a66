# A version as Windows' numeric one wants it, four numbers: 2.3 -> 2.3.0.0, 2.3.1 -> 2.3.1.0.
# What follows the numbers ("2.3.1-rc1") is left out.
function(quib_version4 out version)
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?" _v "${version}")
  string(REPLACE "." ";" _v "${_v}")
  list(APPEND _v 0 0 0)
  list(SUBLIST _v 0 4 _v)
  string(JOIN "." _v ${_v})
  set(${out} ${_v} PARENT_SCOPE)
endfunction()
