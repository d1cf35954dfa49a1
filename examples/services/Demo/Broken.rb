# Fails on purpose: shows how a failed service is reported.
# @ferrule.timeout 5

def runService(pbname)
  exit 3
end
