# The GO figures of a kavelctl session's output (scripts/demo prints them at
# the end), one a line: the call, its result, and what the figure is.
#
# GetClientGO and GetFirmGO return the client's and its firm's GO under the
# GO code of the instrument of the last CalcGO, not totals; GetClientGoSum and
# GetGroupGoSum return a participant's sum over all its GO codes, so that of a
# firm's code is the firm's total. The client and
# instrument of the last CalcGO are taken from its statement; the firm of a
# client from a table of participants the session printed (its columns Firm
# and Code), when there is one.

function trim(s) {
  sub(/^ +/, "", s)
  sub(/ +$/, "", s)
  return s
}

# The first quoted argument of a statement's text after its member; the
# second one in second_arg.
function quoted_args(text) {
  first_arg = ""
  second_arg = ""
  if (match(text, /"[^"]*"/)) {
    first_arg = substr(text, RSTART + 1, RLENGTH - 2)
    text = substr(text, RSTART + RLENGTH)
    if (match(text, /"[^"]*"/))
      second_arg = substr(text, RSTART + 1, RLENGTH - 2)
  }
}

# Cell k of a table row.
function cell(row, k) {
  return k < ncols ? substr(row, start[k], start[k + 1] - start[k]) : substr(row, start[k])
}

function label(member, arg) {
  if (member == "GetClientGoSum" || member == "GetGroupGoSum")
    return "client " arg ": the sum over all its GO codes"
  if (calc_client == "")
    return (member == "GetClientGO" ? "client" : "firm") " of " calc_source
  if (member == "GetClientGO")
    return "client " calc_client ", under the GO code of " calc_instr " (its last CalcGO)"
  firm = (calc_client in firm_of) ? "firm " firm_of[calc_client] : "the firm of client " calc_client
  total = (calc_client in firm_of) ? "GetClientGoSum \"" firm_of[calc_client] "\"" : "GetClientGoSum of the firm's code"
  return firm ", under the GO code of " calc_instr " (the last CalcGO, client " calc_client "): not the firm's total, " \
    "which is " total
}

BEGIN {
  calc_client = ""
  calc_source = "the last CalcGO (none in this session)"
  figure = ""
  table = 0
}

# A statement: [line] [NAME =] [OBJ.]MEMBER [ARG ...] [| COLUMN ...]
/^\[[0-9]+\] / {
  table = 0
  ncols = 0
  figure = ""
  text = $0
  sub(/^\[[0-9]+\] /, "", text)
  sub(/^[A-Za-z_][A-Za-z0-9_]* = /, "", text)
  member = text
  sub(/[ |].*$/, "", member)
  call = text
  sub(/ *\|.*$/, "", call)
  columns = ""
  if (index(text, "|") > 0)
    columns = " " substr(text, index(text, "|") + 1) " "
  quoted_args(call)
  if (member == "CalcGO") {
    calc_client = first_arg
    calc_instr = second_arg
  } else if (member == "Serialize") {
    calc_client = ""
    calc_source = "the last CalcGO of the journal replayed by Serialize"
  } else if (member == "GetClientGO" || member == "GetFirmGO" || member == "GetClientGoSum" ||
             member == "GetGroupGoSum") {
    figure = member
    figure_call = call
    figure_arg = first_arg
  } else if (columns ~ / Firm / && columns ~ / Code /) {
    table = 1
  }
  next
}

# The result of a figure: -> S_OK: "398438.00"  (0 ms), or a failure.
figure != "" && /^ *-> / {
  result = $0
  sub(/^ *-> /, "", result)
  sub(/  \([0-9]+ ms\)$/, "", result)
  if (result ~ /^S_OK: "[^"]*"$/) {
    result = substr(result, 8)
    result = substr(result, 1, length(result) - 1)
  }
  printf "  %-24s %12s  %s\n", figure_call, result, label(figure, figure_arg)
  figure = ""
  next
}

# A table of participants: the header gives where each column starts (the
# names hold no blank, the cells are left-aligned under them), each row the
# firm of a participant's code.
table == 1 && /^ *-> / { next }
table == 1 && /^     [^ ]/ && ncols == 0 {
  for (i = 6; i <= length($0); i++) {
    if (substr($0, i, 1) != " " && substr($0, i - 1, 1) == " ") {
      ncols++
      start[ncols] = i
      name[ncols] = substr($0, i)
      sub(/ .*$/, "", name[ncols])
    }
  }
  firm_col = 0
  code_col = 0
  for (k = 1; k <= ncols; k++) {
    if (name[k] == "Firm") firm_col = k
    if (name[k] == "Code") code_col = k
  }
  if (firm_col == 0 || code_col == 0)
    table = 0
  next
}
table == 1 && /^     [^ ]/ {
  firm_of[trim(cell($0, code_col))] = trim(cell($0, firm_col))
  next
}
{ table = 0 }
