-- A board that answers an input get without the report-ID byte: the report is get's answer
-- alone, not also one for expect() to take, so this expect fails for want of a report.
get{type = "input", id = 1}
expect{within = 300}
